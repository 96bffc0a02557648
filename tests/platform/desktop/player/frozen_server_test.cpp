// A sound server that stops answering while the show plays (a hung daemon, a stalled headset, a remote
// session) must never hold the show's end: Esc, a close request and the end entry each leave the
// process gone with status 0 within half a second, its terminal clean; Ctrl+C, SIGTERM and a closed
// terminal likewise, the process then ended by its signal; and a second Ctrl+C during that clean end
// ends it at once. The server is a private
// PulseAudio frozen with SIGSTOP and thawed only after the measurement, so a show that waits on it is
// caught waiting rather than rescued.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "display/display.h"
#include "sound_server.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double played_before_freeze_s = 3.0;  // the music well under way
// Long enough for the device's calls to hang on the frozen server and for the stall to be noticed,
// so that a reopening is under way and hangs too.
constexpr double frozen_before_end_s = 4.0;
constexpr double stuck_deadline_s = 10.0;       // then the server is thawed, so a stuck show still ends
constexpr double after_thaw_s = 30.0;
// The second Ctrl+C comes this long after the show has taken the first, while the clean end waits on
// the device (about 0.12 s more), and must end the process within second_request_bound_s of it. Sent
// before the first is taken, the two would be one: the system keeps one pending signal of a kind, and
// here a signal waited up to 64 ms to be taken under load (15 ms on a quiet machine).
constexpr double second_request_after_s = 0.02;
constexpr double second_request_bound_s = 0.05;
constexpr double taken_timeout_s = 2.0;

// Whether `signal` still waits to be taken by some thread of process `pid` (its shared pending set).
bool signal_pending(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
  }
  return false;
}

enum class Ending { esc, close_request, end_entry, signal, signal_twice };

struct Case {
  const char* name;
  Ending ending;
  int signal;  // the signal that ends the process; 0: it exits with status 0
};

TEST(FrozenSoundServer, NeverHoldsTheShowsEnd) {
  const Case cases[] = {
      {"Esc", Ending::esc, 0},
      {"a close request", Ending::close_request, 0},
      {"the end entry", Ending::end_entry, 0},
      {"Ctrl+C", Ending::signal, SIGINT},
      {"SIGTERM", Ending::signal, SIGTERM},
      {"a closed terminal", Ending::signal, SIGHUP},
      {"Ctrl+C twice", Ending::signal_twice, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    SoundServer server = server_start(dir.path);
    ASSERT_FALSE(server.socket.empty()) << "the private sound server did not start";
    XvfbServer screen = xvfb_start(display_width, display_height);
    ASSERT_FALSE(screen.display.empty());
    Display* dpy = x11_open(screen.display);
    ASSERT_NE(dpy, nullptr);
    const std::vector<std::string> command =
        c.ending == Ending::end_entry ? std::vector<std::string>{HALCYRA_END_ENTRY_DRIVER} : show_command();
    ChildProcess show = process_spawn(
        command, {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY", "PULSE_SERVER=" + server.socket});
    const Window window = x11_find_window(dpy, display_title, window_timeout_s);
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::duration<double>(played_before_freeze_s));

    server_freeze(server);
    std::this_thread::sleep_for(std::chrono::duration<double>(frozen_before_end_s));
    const double asked = process_now();
    switch (c.ending) {
      case Ending::esc: x11_press_key(dpy, XK_Escape); break;
      case Ending::close_request: x11_request_close(dpy, window); break;
      case Ending::end_entry: kill(show.pid, SIGUSR1); break;
      case Ending::signal: kill(show.pid, c.signal); break;
      case Ending::signal_twice:
        kill(show.pid, c.signal);
        while (signal_pending(show.pid, c.signal) && process_now() < asked + taken_timeout_s) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(second_request_after_s));
        kill(show.pid, c.signal);
        break;
    }
    const double second_asked = process_now();
    const double took = process_exited_after(show, asked, stuck_deadline_s);
    const double thawed = process_now();
    server_thaw(server);
    const double after_thaw = took < 0.0 ? process_exited_after(show, thawed, after_thaw_s) : 0.0;
    const ProcessResult result = process_wait(show, after_thaw_s);
    x11_close(dpy);

    if (took >= 0.0) {
      std::printf("%s with the server frozen: gone %.0f ms after the end was asked for\n", c.name, took * 1e3);
    } else {
      std::printf("%s with the server frozen: still running %.0f s after the end was asked for; gone %.0f ms after "
                  "the server was thawed\n",
                  c.name, stuck_deadline_s, after_thaw * 1e3);
    }
    EXPECT_GE(took, 0.0) << "the show waited on the frozen server";
    EXPECT_LE(took, show_end_bound);
    if (c.ending == Ending::signal_twice) {
      EXPECT_LE(asked + took - second_asked, second_request_bound_s) << "the second Ctrl+C did not end it at once";
    }
    if (c.signal != 0) {
      ASSERT_FALSE(result.exited) << process_describe(result);
      EXPECT_EQ(result.signal, c.signal);
    } else {
      ASSERT_TRUE(result.exited);
      EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
