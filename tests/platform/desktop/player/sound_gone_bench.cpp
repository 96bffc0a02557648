// Not a test: what the show costs while its sound server is gone, and how soon the music is heard once
// the server is back. The real show runs on a private screen and a private PulseAudio; the server is
// killed a few seconds in, the show's CPU time is read from /proc over the time it stays gone, per
// thread so the renderer's share (the main thread and llvmpipe's) is told from the sound threads'.
//   sound_gone_bench [seconds gone]   (default 30)
#include <X11/keysym.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "sound_server.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double default_gone_s = 30.0;
constexpr double window_timeout_s = 15.0;
constexpr double played_before_kill_s = 4.0;
constexpr double gone_settle_s = 1.0;        // after the kill, before the CPU clock starts
constexpr double listened_after_restart_s = 8.0;
constexpr double recorder_timeout_s = 15.0;  // for those seconds to be recorded
constexpr double exit_timeout_s = 10.0;
constexpr int onset_threshold = 64;

struct ThreadCpu {
  std::string name;
  double seconds;  // utime + stime
};

// Name and CPU seconds from a /proc stat file; false if it is gone.
bool read_stat(const std::string& path, ThreadCpu& cpu) {
  std::ifstream stat(path);
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t open = line.find('('), close = line.rfind(')');
  cpu.name = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  cpu.seconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  return true;
}

// Every live thread of `pid` by kernel id.
std::map<long, ThreadCpu> threads_of(pid_t pid) {
  std::map<long, ThreadCpu> threads;
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(task.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      ThreadCpu cpu;
      if (entry->d_name[0] != '.' && read_stat(task + "/" + entry->d_name + "/stat", cpu)) {
        threads[std::atol(entry->d_name)] = cpu;
      }
    }
    closedir(dir);
  }
  return threads;
}

double process_cpu(pid_t pid) {
  ThreadCpu cpu{};
  return read_stat("/proc/" + std::to_string(pid) + "/stat", cpu) ? cpu.seconds : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const double gone_s = argc > 1 ? std::atof(argv[1]) : default_gone_s;
  const ScratchDir dir;
  SoundServer server = dir.path.empty() ? SoundServer{} : server_start(dir.path);
  if (server.socket.empty()) {
    std::fprintf(stderr, "sound_gone_bench: the private sound server did not start\n");
    return 1;
  }
  // The recorder in this process and the show both talk to the private server only.
  const EnvSetting private_server("PULSE_SERVER", server.socket.c_str());
  XvfbServer screen = xvfb_start(display_width, display_height);
  Display* dpy = screen.display.empty() ? nullptr : x11_open(screen.display);
  if (!dpy) {
    std::fprintf(stderr, "sound_gone_bench: no private screen\n");
    return 1;
  }
  ChildProcess show = process_spawn(show_command(), {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY"});
  const pid_t pid = show.pid;
  if (x11_find_window(dpy, display_title, window_timeout_s) == 0) {
    std::fprintf(stderr, "sound_gone_bench: the show's window never appeared\n");
    x11_close(dpy);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(played_before_kill_s));

  server_kill(server);
  std::this_thread::sleep_for(std::chrono::duration<double>(gone_settle_s));
  const std::map<long, ThreadCpu> threads_before = threads_of(pid);
  const double total_before = process_cpu(pid);
  const double wall_before = process_now();
  std::this_thread::sleep_for(std::chrono::duration<double>(gone_s));
  const std::map<long, ThreadCpu> threads_after = threads_of(pid);
  const double total = process_cpu(pid) - total_before;
  const double wall = process_now() - wall_before;

  server = server_start(dir.path);
  const double restarted = process_now();
  MonitorRecorder after;
  const bool recording = !server.socket.empty() && recorder_start(after) &&
                         recorder_wait(after, static_cast<std::size_t>(listened_after_restart_s * music_rate),
                                                       recorder_timeout_s);
  recorder_stop(after);
  x11_press_key(dpy, XK_Escape);
  const ProcessResult result = process_wait(show, exit_timeout_s);
  x11_close(dpy);

  // Threads that started or ended meanwhile count only in the process total, so the sound threads'
  // share is what the process spent less the renderer's threads that lived throughout.
  double main_thread = 0.0, renderer = 0.0;
  std::map<std::string, double> by_name;
  for (const auto& [tid, cpu] : threads_after) {
    const auto before = threads_before.find(tid);
    const double spent = cpu.seconds - (before != threads_before.end() ? before->second.seconds : 0.0);
    by_name[tid == pid ? cpu.name + " (main)" : cpu.name] += spent;
    if (tid == pid) main_thread += spent;
    else if (cpu.name.rfind("llvmpipe", 0) == 0) renderer += spent;
  }
  std::printf("server gone %.1f s: the show used %.2f%% of one core in all\n", wall, 100.0 * total / wall);
  std::printf("  main thread %.2f%%, llvmpipe threads %.2f%%, sound threads (all the rest) %.2f%%\n",
              100.0 * main_thread / wall, 100.0 * renderer / wall, 100.0 * (total - main_thread - renderer) / wall);
  for (const auto& [name, spent] : by_name) std::printf("    %-20s %.2f%%\n", name.c_str(), 100.0 * spent / wall);
  if (!recording) {
    std::printf("music heard again: unknown, nothing recorded from the restarted server (%s)\n", after.error.c_str());
  } else {
    const std::size_t back = first_loud_frame(after.samples, onset_threshold);
    if (back < after.samples.size() / 2) {
      const double back_after = recorder_time(after, back) - restarted;
      std::printf("music heard again %.0f ms after the server answered\n", back_after * 1e3);
    } else {
      std::printf("music heard again: not within %.0f s of the server answering\n", listened_after_restart_s);
    }
  }
  std::printf("the show ended on Esc: %s, status %d\n", result.exited ? "yes" : "no", result.status);
  return 0;
}
