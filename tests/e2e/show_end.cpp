#include "e2e/show_end.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "display/display.h"

namespace {

// A start under wine with a cold wineserver takes seconds.
constexpr double window_timeout_s = 20.0;
// After this the run counts as hung and is killed; far beyond any exit a device can delay.
constexpr double gone_deadline_s = 10.0;

void sleep_seconds(double s) {
  if (s > 0.0) usleep(static_cast<useconds_t>(s * 1e6));
}

// What a start that never showed its window is doing: the processes of the show, its driver and wine.
std::string show_processes() {
  std::string listed;
  if (FILE* ps = popen("ps -eo pid,ppid,stat,etime,wchan:20,args", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, ps)) {
      if (std::strstr(line, "wine") || std::strstr(line, "halcyra") || std::strstr(line, "end_entry") ||
          std::strstr(line, ".exe")) {
        listed += line;
      }
    }
    pclose(ps);
  }
  return listed;
}

}  // namespace

const char* show_ending_name(ShowEnding ending) {
  switch (ending) {
    case ShowEnding::esc: return "Esc";
    case ShowEnding::close_request: return "close request";
    case ShowEnding::end_entry: return "end entry";
  }
  return "?";
}

ShowEndRun show_end_run(Display* dpy, const std::string& display, ShowEnding ending, double moment_s,
                        const std::vector<std::string>& env) {
  ShowEndRun run;
  run.ending = ending;
  std::vector<std::string> environment = env;
  environment.push_back("DISPLAY=" + display);
  environment.push_back("WAYLAND_DISPLAY");
  const bool driven = ending == ShowEnding::end_entry;
  ChildProcess child = process_spawn(driven ? end_driver_command(moment_s) : show_command(), environment);
  const Window window = x11_find_window(dpy, display_title, window_timeout_s);
  run.window = window != 0;
  if (!run.window) {
    run.stuck = show_processes();
    run.result = process_wait(child, 0.0);
    return run;
  }
  if (driven) {
    // The driver counts from its music's start, up to music_start_wait after its window.
    const double seen = process_now();
    const double gone = process_exited_after(child, seen, moment_s + music_start_wait + gone_deadline_s);
    run.took = gone < 0.0 ? -1.0 : std::max(0.0, gone - moment_s);
  } else {
    sleep_seconds(moment_s);
    const double asked = process_now();
    if (ending == ShowEnding::esc) {
      x11_press_key(dpy, XK_Escape);
    } else {
      x11_request_close(dpy, window);
    }
    run.took = process_exited_after(child, asked, gone_deadline_s);
  }
  run.result = process_wait(child, 0.0);
  return run;
}

bool show_end_clean(const ShowEndRun& run, double bound_s) {
  const bool in_time = run.ending == ShowEnding::end_entry || run.took <= bound_s;
  return run.window && run.took >= 0.0 && in_time && run.result.exited && run.result.status == 0;
}

std::string show_end_describe(const ShowEndRun& run) {
  if (!run.window) return "no window appeared; " + process_describe(run.result) + "\nprocesses then:\n" + run.stuck;
  char took[64];
  std::snprintf(took, sizeof took, "gone %.2f s after the end; ", run.took);
  return (run.took >= 0.0 ? std::string(took) : std::string("not gone by the deadline; ")) +
         process_describe(run.result);
}
