// A beat mark's sync call that never returns (a callback stuck on a lock) must not hold the show's end
// either: the end entry and Esc each leave the process gone with status 0 within half a second, with
// the sound server answering and with it frozen too, where the player's waits on the notifier and on
// the device add up. The show is the end driver, whose first sync call is held for good; the server
// is a private PulseAudio, frozen with SIGSTOP and thawed only after the measurement.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/music.h"
#include "display/display.h"
#include "sound_server.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
// For the first beat mark's sync call to be under way: the first mark is heard about 13 s into the music.
constexpr double held_timeout_s = 25.0;
// As in the frozen-server test: the device's calls hang on the frozen server and a reopening is under way.
constexpr double frozen_before_end_s = 4.0;
constexpr double stuck_deadline_s = 10.0;   // then the server is thawed, so a stuck show still ends
constexpr double after_thaw_s = 30.0;

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

enum class Ending { esc, end_entry };

struct Case {
  const char* name;
  Ending ending;
  bool frozen;  // the sound server frozen before the end is asked for
};

TEST(HungSync, NeverHoldsTheShowsEnd) {
  const Case cases[] = {
      {"the end entry", Ending::end_entry, false},
      {"Esc", Ending::esc, false},
      {"the end entry, the server frozen", Ending::end_entry, true},
      {"Esc, the server frozen", Ending::esc, true},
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
    const std::string held_file = dir.path + "/held";
    ChildProcess show = process_spawn({HALCYRA_END_ENTRY_DRIVER, "--hung-sync", held_file},
                                      {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY", "PULSE_SERVER=" + server.socket});
    ASSERT_NE(x11_find_window(dpy, display_title, window_timeout_s), 0u);
    const double looked = process_now();
    while (!file_exists(held_file) && process_now() < looked + held_timeout_s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(file_exists(held_file)) << "no beat mark's sync call began";

    if (c.frozen) {
      server_freeze(server);
      std::this_thread::sleep_for(std::chrono::duration<double>(frozen_before_end_s));
    }
    const double asked = process_now();
    if (c.ending == Ending::esc) {
      x11_press_key(dpy, XK_Escape);
    } else {
      kill(show.pid, SIGUSR1);
    }
    const double took = process_exited_after(show, asked, stuck_deadline_s);
    const double thawed = process_now();
    if (c.frozen) server_thaw(server);
    const double after_thaw = took < 0.0 ? process_exited_after(show, thawed, after_thaw_s) : 0.0;
    const ProcessResult result = process_wait(show, after_thaw_s);
    x11_close(dpy);

    if (took >= 0.0) {
      std::printf("%s, a sync call held: gone %.0f ms after the end was asked for\n", c.name, took * 1e3);
    } else {
      std::printf("%s, a sync call held: still running %.0f s after the end was asked for; gone %.0f ms after "
                  "the server was thawed\n",
                  c.name, stuck_deadline_s, after_thaw * 1e3);
    }
    EXPECT_GE(took, 0.0) << "the show waited on the held sync call";
    EXPECT_LE(took, show_end_bound);
    ASSERT_TRUE(result.exited) << process_describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

}  // namespace
