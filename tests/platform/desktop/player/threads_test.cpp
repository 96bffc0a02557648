// A system out of threads: std::thread throws when the player starts its own threads. The show must
// stay silent and go on, not end through std::terminate. Thread creation is made to fail for real,
// at pthread_create, for the threads std::thread starts and only while a case asks for it.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "monitor_recorder.h"
#include "player.h"

namespace {

std::atomic<bool> failing{false};
std::atomic<int> allowed_before_failure{0};  // std::threads that still start once `failing` is set

bool started_by_std_thread(void* (*start)(void*)) {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname &&
         std::strstr(info.dli_fname, "libstdc++") != nullptr;
}

int thread_count() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

}  // namespace

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static const auto next = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  if (failing.load() && started_by_std_thread(start)) {
    if (allowed_before_failure.load() == 0) {
      failing.store(false);
      return EAGAIN;
    }
    allowed_before_failure.fetch_sub(1);
  }
  return next(thread, attr, start, arg);
}

namespace {

constexpr double listened_s = 0.6;

struct AfterStart {
  bool heard;                  // the default output played anything
  std::uint64_t callbacks;     // device callbacks by the time the music was stopped
};

// What followed music_start for `seconds`; `fail` arms the failure for music_start alone. The
// callbacks are counted before music_stop, which tears the player down whatever state it was in.
AfterStart sound_after_start(double seconds, bool fail) {
  MonitorRecorder recorder;
  if (!recorder_start(recorder) || !recorder_wait(recorder, recorder_chunk_frames, 5.0)) return {false, 0};
  const std::size_t from = recorder.frames.load();
  failing.store(fail);
  music_open_device();
  music_start();
  while (!music_started(1.0)) {}
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const std::size_t to = recorder.frames.load();
  const std::uint64_t callbacks = player_stats().callbacks;
  music_stop();
  recorder_stop(recorder);
  const std::vector<std::int16_t> heard(recorder.samples.begin() + 2 * from, recorder.samples.begin() + 2 * to);
  return {first_loud_frame(heard) < heard.size() / 2, callbacks};
}

TEST(PlayerThreads, FailingToStartThemLeavesTheShowSilentAndTheProcessRunning) {
  const int threads_before = thread_count();
  struct Case {
    const char* name;
    int allowed;  // the player's threads that start before one fails
  };
  for (const Case& c : {Case{"the first fails", 0}, Case{"the second fails", 1}}) {
    SCOPED_TRACE(c.name);
    allowed_before_failure.store(c.allowed);
    const AfterStart after = sound_after_start(listened_s, true);
    EXPECT_FALSE(after.heard) << "music played without the player's threads";
    EXPECT_FALSE(failing.load()) << "the player never tried to start that thread";
    failing.store(false);
    EXPECT_EQ(after.callbacks, 0u) << "the player stayed up";
    // Whatever had started was ended; the sound libraries' own threads may take a moment to go.
    for (int i = 0; i < 100 && thread_count() > threads_before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(thread_count(), threads_before);
  }
  // Nothing was left behind that keeps the player from starting properly afterwards.
  EXPECT_TRUE(sound_after_start(listened_s + 1.0, false).heard);
}

}  // namespace
