/*
 * Runs ffmpeg as a child process and feeds it raw frames through a pipe from a ring of buffers.
 * The caller's thread fills buffers and queues them; a writer thread takes the oldest and blocks
 * on the pipe in the caller's place. Both sides share the ring counters under one mutex and wake
 * each other through one condition variable. The child must be started before the frame queue, and
 * finishing drains the queue, closes the pipe and only then reaps the child.
 */
#include "encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

// Bytes: the largest pipe an unprivileged process may ask for by default, so that ffmpeg can take a
// 720p frame in fewer wake-ups.
constexpr int encoder_pipe_bytes = 1 << 20;

extern char** environ;

std::string encoder_find_ffmpeg() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // With <=, an empty last entry is still visited: "/a:" gives "/a", then start 3 equals the size
  // and yields ".", since an empty PATH entry means the current directory.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/ffmpeg";
    struct stat info;
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

bool encoder_start(Encoder& encoder, const std::string& ffmpeg, const std::vector<std::string>& args,
                   bool with_input, const std::string& log_path) {
  // A dead ffmpeg must show up as a failed write, not kill us.
  signal(SIGPIPE, SIG_IGN);
  int pipe_fds[2] = {-1, -1};
  // Close-on-exec keeps the write end out of the child; if ffmpeg held a copy, it would never see
  // end of input. The dup2 onto descriptor 0 below clears the flag for that copy alone.
  if (with_input && pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> storage{ffmpeg};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into storage's strings, so storage must not change again before the spawn.
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (with_input) posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the read end gone, ffmpeg's exit makes writes fail with EPIPE instead of
  // blocking on a full pipe.
  if (with_input) close(pipe_fds[0]);
  if (failed) {
    if (with_input) close(pipe_fds[1]);
    return false;
  }
  encoder.pid = pid;
  encoder.input = with_input ? pipe_fds[1] : -1;
  // Best effort: a smaller pipe only costs more wake-ups.
  if (with_input) fcntl(encoder.input, F_SETPIPE_SZ, encoder_pipe_bytes);
  encoder.log_path = log_path;
  return true;
}

bool encoder_write(Encoder& encoder, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // A pipe may take only part of the buffer, so the loop goes on from where the last write
    // stopped.
    const ssize_t n = write(encoder.input, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

static void encoder_write_frames(Encoder* encoder) {
  std::unique_lock<std::mutex> hold(encoder->lock);
  for (;;) {
    encoder->changed.wait(hold, [&] { return encoder->full > 0 || encoder->closing; });
    if (encoder->full == 0) return;
    std::vector<unsigned char>& frame = encoder->frames[encoder->first_full];
    const bool already_broken = encoder->broken;
    // The slow write runs unlocked. The frame still counts in full meanwhile, so its slot can't be
    // lent out again.
    hold.unlock();
    const bool written = !already_broken && encoder_write(*encoder, frame.data(), frame.size());
    hold.lock();
    // Once broken, later frames are dropped but still counted off, so full reaches 0 and the join
    // in encoder_finish returns.
    if (!written) encoder->broken = true;
    encoder->first_full = (encoder->first_full + 1) % encoder_frames_in_flight;
    --encoder->full;
    encoder->changed.notify_all();
  }
}

void encoder_start_frames(Encoder& encoder, size_t frame_bytes) {
  for (std::vector<unsigned char>& frame : encoder.frames) frame.assign(frame_bytes, 0);
  encoder.writer = std::thread(encoder_write_frames, &encoder);
}

unsigned char* encoder_next_frame(Encoder& encoder) {
  std::unique_lock<std::mutex> hold(encoder.lock);
  encoder.changed.wait(hold, [&] { return encoder.full + encoder.lent < encoder_frames_in_flight || encoder.broken; });
  if (encoder.broken) return nullptr;
  // Slots run in ring order: full ones, lent ones, free ones. With first_full 2, full 1 and lent
  // 1, the next is (2 + 1 + 1) % 3 = 1. Submitting or writing a frame leaves the lent slots where
  // they are.
  const int slot = (encoder.first_full + encoder.full + encoder.lent) % encoder_frames_in_flight;
  ++encoder.lent;
  return encoder.frames[slot].data();
}

void encoder_submit_frame(Encoder& encoder) {
  std::lock_guard<std::mutex> hold(encoder.lock);
  --encoder.lent;
  ++encoder.full;
  encoder.changed.notify_all();
}

static std::string last_log_line(const std::string& path) {
  std::ifstream log(path);
  std::string line, last;
  while (std::getline(log, line))
    if (!line.empty()) last = line;
  return last;
}

std::string encoder_finish(Encoder& encoder) {
  if (encoder.writer.joinable()) {
    {
      std::lock_guard<std::mutex> hold(encoder.lock);
      encoder.closing = true;
      encoder.changed.notify_all();
    }
    // Join before closing the pipe, as the writer may still be sending queued frames; close before
    // waitpid, as ffmpeg reads until end of input.
    encoder.writer.join();
  }
  if (encoder.input >= 0) close(encoder.input);
  encoder.input = -1;
  if (encoder.pid <= 0) return "ffmpeg did not start";
  int status = 0;
  while (waitpid(encoder.pid, &status, 0) < 0 && errno == EINTR) {
  }
  encoder.pid = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  const std::string why = WIFSIGNALED(status) ? "ffmpeg was killed by signal " + std::to_string(WTERMSIG(status))
                                              : "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status));
  const std::string detail = last_log_line(encoder.log_path);
  return detail.empty() ? why : why + ": " + detail;
}
