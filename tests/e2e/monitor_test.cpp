// On a viewer's desktop the monitor has modes: the show switches it to 1280x720 and must give the
// desktop its own mode back however it ends. Ctrl+C, SIGTERM and a closed terminal once ended the
// process by the signal there and then, and the monitor stayed at 1280x720 after the show was gone.
// The monitors are the suite's real X servers (Xorg's dummy driver, tests/support/xorg-*.conf): one
// offering 1280x720 at 60 Hz beside its 1920x1080 desktop, one offering no 1280x720 at all.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/music.h"
#include "display/display.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double mode_change_timeout_s = 5.0;  // from the window seen to the monitor at the show's mode
constexpr double picture_at_s = 3.0;           // the opening card's red fills the picture about then
constexpr double card_timeout_s = 5.0;         // beyond that, at most (a slow start under wine)
constexpr double gone_deadline_s = 10.0;       // then the show counts as hung, and is killed
constexpr double end_entry_moment_s = 2.0;     // the end driver's run, from its music's start
constexpr unsigned long card_red = 0xFF0000u;

enum class Ending { esc, close_request, end_entry, sigint, sigterm, sighup };

struct EndingCase {
  const char* name;
  Ending ending;
  int signal;       // the signal sent, which the process must end by; 0: none sent
  int status = -1;  // where it must exit instead, with this status
};

const EndingCase window_endings[] = {
    {"Esc", Ending::esc, 0, 0},
    {"a close request", Ending::close_request, 0, 0},
    {"the end entry", Ending::end_entry, 0, 0},
};
const EndingCase console_endings[] = {
    {"Ctrl+C (SIGINT)", Ending::sigint, SIGINT},
    {"SIGTERM", Ending::sigterm, SIGTERM},
    {"a closed terminal (SIGHUP)", Ending::sighup, SIGHUP},
};
// Wine turns SIGINT into the console's Ctrl+C event, and reports the status the exe then ends with,
// STATUS_CONTROL_C_EXIT (0xC000013A), by its low byte. It passes SIGTERM and SIGHUP to no handler of
// the program's: they end wine's process there and then, as they would any process.
constexpr int wine_control_c_exit_status = 0x3A;
const EndingCase wine_console_endings[] = {
    {"Ctrl+C (the console's event)", Ending::sigint, SIGINT, wine_control_c_exit_status},
};

struct Mode {
  int width = 0, height = 0;
  bool operator==(const Mode& other) const { return width == other.width && height == other.height; }
};

std::string mode_text(Mode mode) {
  return std::to_string(mode.width) + "x" + std::to_string(mode.height);
}

Mode monitor_mode(Display* dpy) {
  Mode mode;
  x11_output_mode(dpy, &mode.width, &mode.height);
  return mode;
}

// Seconds from `since` until the monitor reads `mode` (or, with `left` true, any other mode), polled
// every millisecond; negative if it did not within `timeout_s`.
double mode_reached_after(Display* dpy, Mode mode, double since, double timeout_s, bool left = false) {
  do {
    if ((monitor_mode(dpy) == mode) != left) return process_now() - since;
    usleep(1000);
  } while (process_now() < since + timeout_s);
  return -1.0;
}

void sleep_until(double moment) {
  const double left = moment - process_now();
  if (left > 0.0) usleep(static_cast<useconds_t>(left * 1e6));
}

// Where the card's red is sure to show (around its lettering) in a picture fitted whole and centred
// into a mode: (100, 100) of the 1280x720 picture, scaled.
struct Point {
  int x, y;
};
int picture_height(Mode mode) {
  return mode.width * display_height / display_width;
}
int picture_bar(Mode mode) {
  return (mode.height - picture_height(mode)) / 2;
}
Point card_probe(Mode mode) {
  return {100 * mode.width / display_width, picture_bar(mode) + 100 * picture_height(mode) / display_height};
}

struct Monitor {
  std::string display;
  Display* dpy = nullptr;
  Mode desktop;
};

// The monitor the fixture named in `variable`, and its desktop mode (`variable`_DESKTOP).
Monitor monitor_open(const char* variable) {
  Monitor monitor;
  const char* display = std::getenv(variable);
  const char* desktop = std::getenv((std::string(variable) + "_DESKTOP").c_str());
  if (!display || !*display || !desktop) return monitor;
  if (std::sscanf(desktop, "%dx%d", &monitor.desktop.width, &monitor.desktop.height) != 2) return monitor;
  monitor.display = display;
  monitor.dpy = x11_open(display);
  return monitor;
}

// A run that failed, or that a second Ctrl+C cut short, may have left the monitor at the show's mode:
// the desktop's is put back, so that each case starts from the desktop.
void monitor_reset(const Monitor& monitor) {
  if (monitor_mode(monitor.dpy) == monitor.desktop) return;
  ChildProcess xrandr = process_spawn({"/usr/bin/xrandr", "-display", monitor.display, "-s", mode_text(monitor.desktop)});
  process_wait(xrandr, 5.0);
}

struct EndSeen {
  Mode during;
  double mode_back = -1.0;  // seconds from the end asked for; negative: not within the deadline
  double gone = -1.0;       // likewise
  bool streamed = false;    // the show's stream was on the sink while it played
  bool stream_after = true;
  ProcessResult result;
};

// Starts the show (or, for the end entry, its end driver) on `monitor`, ends it as `c` says once it
// has played and collects what the monitor, the sink and the process did. `look` runs at
// picture_at_s after the window, for a look at the picture.
template <typename Look>
EndSeen end_on_monitor(const Monitor& monitor, const EndingCase& c, Look look) {
  EndSeen seen;
  monitor_reset(monitor);
  EXPECT_EQ(monitor_mode(monitor.dpy), monitor.desktop) << c.name << ": the monitor is not at its desktop mode";
  const bool driven = c.ending == Ending::end_entry;
  ChildProcess show = process_spawn(driven ? end_driver_command(end_entry_moment_s) : show_command(),
                                    {"DISPLAY=" + monitor.display, "WAYLAND_DISPLAY"});
  const Window window = x11_find_window(monitor.dpy, display_title, show_wait_s(window_timeout_s));
  EXPECT_NE(window, 0u) << c.name << ": no window";
  if (window == 0) {
    seen.result = process_wait(show, 0.0);
    return seen;
  }
  const double window_seen = process_now();
  const double changed =
      mode_reached_after(monitor.dpy, monitor.desktop, window_seen, show_wait_s(mode_change_timeout_s), true);
  seen.during = monitor_mode(monitor.dpy);
  if (!driven) {
    sleep_until(window_seen + picture_at_s);
    const double card_deadline = process_now() + show_wait_s(card_timeout_s);
    const Point probe = card_probe(monitor_mode(monitor.dpy));
    while (x11_screen_pixel(monitor.dpy, probe.x, probe.y) != card_red && process_now() < card_deadline) {
      usleep(20000);
    }
    look(window, changed >= 0.0);
  }
  seen.streamed = process_plays_a_stream(show.pid);

  if (driven) {
    // The end entry asks for itself, at a moment the test does not see: the mode must be back by the
    // time the process is gone.
    seen.gone = process_exited_after(show, window_seen,
                                     show_wait_s(end_entry_moment_s + music_start_wait + gone_deadline_s));
    seen.mode_back = seen.gone >= 0.0 && monitor_mode(monitor.dpy) == monitor.desktop ? 0.0 : -1.0;
  } else {
    const double asked = process_now();
    switch (c.ending) {
      case Ending::esc: x11_press_key(monitor.dpy, XK_Escape); break;
      case Ending::close_request: x11_request_close(monitor.dpy, window); break;
      default: kill(show.pid, c.signal); break;
    }
    // Both watched at once, each polled every millisecond, so neither time waits on the other.
    const double deadline = asked + show_wait_s(gone_deadline_s);
    while ((seen.mode_back < 0.0 || seen.gone < 0.0) && process_now() < deadline) {
      if (seen.mode_back < 0.0 && monitor_mode(monitor.dpy) == monitor.desktop) seen.mode_back = process_now() - asked;
      if (seen.gone < 0.0) seen.gone = process_exited_after(show, asked, 0.0);
      usleep(1000);
    }
  }
  seen.result = process_wait(show, 0.0);
  seen.stream_after = process_plays_a_stream(show.pid);
  return seen;
}

void expect_clean_end(const EndingCase& c, const EndSeen& seen, const Monitor& monitor) {
  std::printf("%-28s during %s, %s back %.0f ms after the end was asked, gone %.0f ms; %s\n", c.name,
              mode_text(seen.during).c_str(), mode_text(monitor.desktop).c_str(), seen.mode_back * 1e3,
              seen.gone * 1e3, process_describe(seen.result).c_str());
  EXPECT_GE(seen.mode_back, 0.0) << c.name << ": the monitor stayed at " << mode_text(monitor_mode(monitor.dpy));
  if (!show_emulated()) {
    EXPECT_LE(seen.mode_back, show_end_bound) << c.name;
  }
  EXPECT_GE(seen.gone, 0.0) << c.name << ": not gone by the deadline";
  EXPECT_TRUE(seen.streamed) << c.name << ": no stream of the show's on the sink while it played";
  EXPECT_FALSE(seen.stream_after) << c.name << ": its stream outlived it";
  if (c.status >= 0) {
    EXPECT_TRUE(seen.result.exited && seen.result.status == c.status)
        << c.name << ": status " << c.status << " expected; " << process_describe(seen.result);
  } else {
    EXPECT_FALSE(seen.result.exited) << c.name << ": it must end as the signal ends a program";
    EXPECT_EQ(seen.result.signal, c.signal) << c.name << ": " << process_describe(seen.result);
  }
}

// The card's red (around its lettering) over the whole 1280x720 picture, which the monitor now shows
// from its corner.
void expect_card_fills_the_mode(Display* dpy, const char* name) {
  const int points[][2] = {{100, 100}, {8, 8}, {display_width - 8, 8},
                           {8, display_height - 8}, {display_width - 8, display_height - 8}};
  for (const auto& p : points) {
    EXPECT_EQ(x11_screen_pixel(dpy, p[0], p[1]), card_red) << name << ": at " << p[0] << "," << p[1];
  }
}

void run_endings(const EndingCase* cases, size_t count) {
  const Monitor monitor = monitor_open("HALCYRA_MONITOR_DISPLAY");
  ASSERT_NE(monitor.dpy, nullptr) << "the suite's monitor (HALCYRA_MONITOR_DISPLAY) cannot be reached";
  for (size_t i = 0; i < count; ++i) {
    const EndingCase& c = cases[i];
    const EndSeen seen = end_on_monitor(monitor, c, [&](Window, bool changed) {
      EXPECT_TRUE(changed) << c.name << ": the monitor stayed at the desktop's mode";
      expect_card_fills_the_mode(monitor.dpy, c.name);
    });
    EXPECT_EQ(seen.during, (Mode{display_width, display_height})) << c.name;
    expect_clean_end(c, seen, monitor);
  }
  x11_close(monitor.dpy);
}

TEST(Monitor, TheDesktopsModeComesBackAfterEscACloseAndTheEnd) {
  run_endings(window_endings, sizeof window_endings / sizeof window_endings[0]);
}

// The handler only records the signal; the frame loop ends the show as on Esc, then the process ends
// by the signal, so a shell sees 130 for Ctrl+C.
TEST(Monitor, TheDesktopsModeComesBackAfterCtrlCSigtermAndAClosedTerminal) {
  if (std::getenv("HALCYRA_WINDOWS_EXE")) {
    run_endings(wine_console_endings, sizeof wine_console_endings / sizeof wine_console_endings[0]);
  } else {
    run_endings(console_endings, sizeof console_endings / sizeof console_endings[0]);
  }
}

// Without 1280x720 the monitor takes the mode nearest to it, and the picture sits in it whole and
// centred, bars above and below; the desktop's mode comes back as anywhere else.
TEST(Monitor, WithoutAMatchingModeThePictureIsWholeAndCentred) {
  const Monitor monitor = monitor_open("HALCYRA_MONITOR_NO720_DISPLAY");
  ASSERT_NE(monitor.dpy, nullptr) << "the suite's monitor_no720 (HALCYRA_MONITOR_NO720_DISPLAY) cannot be reached";
  for (const EndingCase& c : {window_endings[0], console_endings[0]}) {
    Mode shown;
    const EndSeen seen = end_on_monitor(monitor, c, [&](Window window, bool changed) {
      EXPECT_TRUE(changed) << c.name << ": the monitor stayed at the desktop's mode";
      shown = monitor_mode(monitor.dpy);
      int width = 0, height = 0;
      x11_window_size(monitor.dpy, window, &width, &height);
      EXPECT_EQ(width, shown.width) << c.name << ": the window does not cover the monitor";
      EXPECT_EQ(height, shown.height) << c.name << ": the window does not cover the monitor";
      const int bar = picture_bar(shown);
      const int bottom = bar + picture_height(shown);
      ASSERT_GT(bar, 8) << c.name << ": a mode of another shape than this test expects: " << mode_text(shown);
      const Point probe = card_probe(shown);
      const int inside[][2] = {{probe.x, probe.y}, {4, bar + 4}, {shown.width - 4, bar + 4}, {4, bottom - 4},
                               {shown.width - 4, bottom - 4}};
      for (const auto& p : inside) {
        EXPECT_EQ(x11_screen_pixel(monitor.dpy, p[0], p[1]), card_red) << c.name << ": inside the picture at " << p[0]
                                                                       << "," << p[1];
      }
      const int bars[][2] = {{shown.width / 2, bar / 2}, {shown.width / 2, shown.height - bar / 2}};
      for (const auto& p : bars) {
        EXPECT_EQ(x11_screen_pixel(monitor.dpy, p[0], p[1]), 0u) << c.name << ": in the bars at " << p[0] << "," << p[1];
      }
    });
    std::printf("%-28s the show's mode %s\n", c.name, mode_text(shown).c_str());
    EXPECT_FALSE(shown == monitor.desktop) << c.name << ": the show kept the desktop's mode";
    expect_clean_end(c, seen, monitor);
  }
  x11_close(monitor.dpy);
}

}  // namespace
