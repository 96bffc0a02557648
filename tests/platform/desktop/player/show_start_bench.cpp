// Not a test: how the show's start meets a viewer, measured from outside as one would see and hear it.
// Before each run the default sink is left idle; then the real show is started on a private screen,
// the screen is polled every millisecond for the first red frame (the opening card) and the sink's
// monitor is recorded in 10 ms chunks for the first row heard.
//   show_start_bench [runs]   (default 4)
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "soundtrack_render.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr int default_runs = 4;
constexpr double idle_before_s = 8.0;     // the sink with no client playing before each start
constexpr double red_timeout_s = 15.0;    // from exec
constexpr double seen_after_red_s = 0.5;  // before Esc
constexpr double exit_timeout_s = 10.0;
constexpr double first_scene_s = 0.01;    // the boot entry, before the red card
constexpr double reference_s = 1.0;       // of the soundtrack rendered offline, for its onset
constexpr int onset_threshold = 64;
constexpr unsigned long opening_red = 0xFF0000UL;
constexpr int probe_x = 100, probe_y = 100;  // inside the opening card's picture
constexpr auto screen_poll = std::chrono::milliseconds(1);

struct Run {
  double exec_to_red;  // seconds from exec to the first red frame on the screen
  double red_after_heard;  // seconds from the first row heard to the first red frame, raw
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

double worst(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
}

// One start of the show; false (and a line on stderr) when something needed did not come.
bool measure(std::size_t reference_onset, Run& run) {
  XvfbServer screen = xvfb_start(display_width, display_height);
  Display* dpy = screen.display.empty() ? nullptr : x11_open(screen.display);
  if (!dpy) {
    std::fprintf(stderr, "show_start_bench: no private screen\n");
    return false;
  }
  MonitorRecorder recorder;
  if (!recorder_start(recorder)) {
    std::fprintf(stderr, "show_start_bench: no sound server: %s\n", recorder.error.c_str());
    x11_close(dpy);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(idle_before_s));

  const double exec_at = process_now();
  ChildProcess show = process_spawn(show_command(), {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY"});
  double red_at = 0.0;
  for (auto next = std::chrono::steady_clock::now(); process_now() - exec_at < red_timeout_s; next += screen_poll) {
    if (x11_screen_pixel(dpy, probe_x, probe_y) == opening_red) {
      red_at = process_now();
      break;
    }
    std::this_thread::sleep_until(next + screen_poll);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seen_after_red_s));
  x11_press_key(dpy, XK_Escape);
  process_wait(show, exit_timeout_s);
  recorder_stop(recorder);
  x11_close(dpy);

  const std::size_t heard_onset = first_loud_frame(recorder.samples, onset_threshold);
  if (red_at == 0.0 || heard_onset >= recorder.samples.size() / 2) {
    std::fprintf(stderr, "show_start_bench: %s\n", red_at == 0.0 ? "the red card never showed" : "nothing was heard");
    return false;
  }
  const double first_row_heard =
      recorder_time(recorder, heard_onset) - static_cast<double>(reference_onset) / music_rate;
  run = Run{red_at - exec_at, red_at - first_row_heard};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : default_runs;
  const std::vector<std::int16_t> reference = soundtrack_opening(reference_s);
  if (reference.empty()) {
    std::fprintf(stderr, "show_start_bench: the soundtrack did not render\n");
    return 1;
  }
  const std::size_t reference_onset = first_loud_frame(reference, onset_threshold);

  std::vector<double> exec_to_red, offset, raw;
  for (int i = 0; i < runs; ++i) {
    Run run{};
    if (!measure(reference_onset, run)) return 1;
    exec_to_red.push_back(run.exec_to_red);
    raw.push_back(run.red_after_heard);
    offset.push_back(run.red_after_heard - first_scene_s);
    std::printf("run %d: exec -> first red frame %.0f ms; first red frame - first row heard %+.1f ms "
                "(%+.1f ms less the boot entry's %.0f ms)\n",
                i + 1, run.exec_to_red * 1e3, run.red_after_heard * 1e3, offset.back() * 1e3, first_scene_s * 1e3);
    std::fflush(stdout);
  }
  std::printf("exec -> first red frame: median %.0f ms, worst %.0f ms\n", median(exec_to_red) * 1e3,
              *std::max_element(exec_to_red.begin(), exec_to_red.end()) * 1e3);
  std::printf("first red frame - first row heard, raw: median %+.1f ms, worst %+.1f ms\n", median(raw) * 1e3,
              worst(raw) * 1e3);
  std::printf("programme time 0 (less the boot entry) - first row heard: median %+.1f ms, worst %+.1f ms\n",
              median(offset) * 1e3, worst(offset) * 1e3);
  return 0;
}
