// Figures for the music path on the real default output: how much of a core the audio thread takes
// while playing, and how late after its scheduled audible time each beat mark raises the flag.
//   audio_bench [seconds]   plays the embedded module that long (default: one pass of the order list)
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "audio/beat.h"
#include "audio/module_render.h"
#include "audio/music.h"
#include "player.h"
#include "priority.h"

namespace {

constexpr double bench_full_pass_seconds = 1152.0 * 15.0 / 146.0 + 1.0;  // every row once, and a second to spare
constexpr std::size_t bench_max_marks = 1024;

// Written by the notifier thread only; read after the player has shut down.
double lags[bench_max_marks];
std::atomic<std::size_t> lag_count{0};
std::atomic<long> notifier_thread_id{0};

void bench_sync(const PlayerMark& mark) {
  on_music_sync();
  const double raised = player_clock();
  if (notifier_thread_id.load() == 0) notifier_thread_id.store(static_cast<long>(syscall(SYS_gettid)));
  const std::size_t n = lag_count.load();
  if (n < bench_max_marks) {
    lags[n] = raised - mark.due;
    lag_count.store(n + 1);
  }
}

// User plus system CPU seconds of one of this process's threads, from /proc.
double thread_cpu_seconds(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (tid == 0 || !std::getline(stat, line)) return 0.0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : bench_full_pass_seconds;
  raise_priority();  // as the show does before its music starts
  if (!player_init(music_rate) || !player_load(soundtrack, soundtrack_len) || !player_set_sync(bench_sync)) {
    std::fprintf(stderr, "audio_bench: no sound output or the module did not load\n");
    return 1;
  }
  player_play();
  // Let the device settle and its thread identify itself before the CPU clock starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const PlayerStats before = player_stats();
  const double cpu_before = thread_cpu_seconds(before.audio_thread_id);
  const double wall_before = player_clock();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds - 0.5));
  const PlayerStats after = player_stats();
  const double cpu_after = thread_cpu_seconds(after.audio_thread_id);
  const double notifier_cpu = thread_cpu_seconds(notifier_thread_id.load());
  const double wall = player_clock() - wall_before;
  player_stop();
  player_free();
  player_shutdown();

  std::vector<double> sorted(lags, lags + std::min(lag_count.load(), bench_max_marks));
  std::sort(sorted.begin(), sorted.end());
  std::printf("played %.1f s through %s, device latency stated %.1f ms, %llu callbacks (%.1f ms apart)\n", seconds,
              after.host_api, after.output_latency * 1e3, static_cast<unsigned long long>(after.callbacks),
              wall * 1e3 / static_cast<double>(std::max<std::uint64_t>(after.callbacks - before.callbacks, 1)));
  std::printf("audio thread: %.2f%% of one core (CPU time), %.2f%% inside the callback (wall time)\n",
              100.0 * (cpu_after - cpu_before) / wall,
              100.0 * (after.callback_seconds - before.callback_seconds) / wall);
  std::printf("notifier thread: %.3f s CPU in all\n", notifier_cpu);
  if (sorted.empty()) {
    std::printf("marks: none heard\n");
  } else {
    std::printf("marks: %zu raised, %llu dropped; lag after scheduled audible time: median %.3f ms, worst %.3f ms, "
                "earliest %.3f ms\n",
                sorted.size(), static_cast<unsigned long long>(after.marks_dropped), sorted[sorted.size() / 2] * 1e3,
                sorted.back() * 1e3, sorted.front() * 1e3);
  }
  return 0;
}
