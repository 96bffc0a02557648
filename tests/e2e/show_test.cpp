// The real executable, driven as a viewer would: started without a screen, on a screen (where it draws
// the opening card), ended by Esc and by a window close, and on a screen larger than its picture.
#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "support/process.h"
#include "support/x11_session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double exit_timeout_s = 10.0;
// The opening card's red fills the picture once the music has started (at most 2 s after the window).
constexpr double card_timeout_s = 5.0;
constexpr unsigned long card_red = 0xFF0000u;

struct RunningShow {
  XvfbServer server;
  Display* dpy = nullptr;
  ChildProcess child;
  Window window = 0;
};

// Starts a private screen of the given size and the show on it; waits for its window.
RunningShow start_show(int width, int height, std::vector<std::string> env = {}) {
  RunningShow show;
  show.server = xvfb_start(width, height);
  if (show.server.display.empty()) return show;
  show.dpy = x11_open(show.server.display);
  env.push_back("DISPLAY=" + show.server.display);
  env.push_back("WAYLAND_DISPLAY");
  show.child = process_spawn(show_command(), env);
  if (show.dpy) show.window = x11_find_window(show.dpy, display_title, show_wait_s(window_timeout_s));
  return show;
}

void stop_show(RunningShow& show) {
  if (show.child.pid > 0) process_wait(show.child, 0.0);
  x11_close(show.dpy);
  xvfb_stop(show.server);
}

// With no screen there is no show, so nothing may reach the default output either: the sink's monitor
// is heard from the start to well after the exit.
TEST(Show, WithoutAScreenEndsPromptlyQuietlyAndSilently) {
  constexpr double settle_s = 1.0;        // of recording before the start, the connection settled
  constexpr double after_exit_s = 1.0;    // of recording after the exit, for sound still on its way
  constexpr int silence_threshold = 8;    // sample magnitude; an idle null sink gives exact zeros
  constexpr double recorder_timeout_s = 5.0;
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
  ASSERT_TRUE(recorder_wait(recorder, static_cast<std::size_t>(settle_s * music_rate), recorder_timeout_s));
  const std::size_t from = recorder.frames.load();
  ChildProcess child = process_spawn(show_command(), {"DISPLAY", "WAYLAND_DISPLAY"});
  const ProcessResult result = process_wait(child, exit_timeout_s);
  ASSERT_TRUE(recorder_wait(recorder, recorder.frames.load() + static_cast<std::size_t>(after_exit_s * music_rate),
                             recorder_timeout_s));
  recorder_stop(recorder);
  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_LT(result.seconds, 5.0);

  const std::vector<std::int16_t> heard(recorder.samples.begin() + 2 * static_cast<std::ptrdiff_t>(from),
                                        recorder.samples.end());
  const std::size_t first = first_loud_frame(heard, silence_threshold);
  int peak = 0;
  for (const std::int16_t s : heard) peak = std::max(peak, std::abs(static_cast<int>(s)));
  const std::size_t loud_frames = first < heard.size() / 2 ? last_loud_frame(heard, silence_threshold) - first + 1 : 0;
  EXPECT_EQ(first, heard.size() / 2) << "sound reached the output: " << 1000 * loud_frames / music_rate
                                     << " ms of it, peak " << peak;
}

TEST(Show, OpensOneFullscreenWindowAndEndsOnEsc) {
  RunningShow show = start_show(1280, 720);
  ASSERT_FALSE(show.server.display.empty());
  ASSERT_NE(show.window, 0u) << "no window titled " << display_title;
  EXPECT_EQ(x11_count_windows(show.dpy, display_title), 1);
  int width = 0, height = 0;
  x11_window_size(show.dpy, show.window, &width, &height);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  const double card_deadline = process_now() + show_wait_s(card_timeout_s);
  while (x11_screen_pixel(show.dpy, 100, 100) != card_red && process_now() < card_deadline) usleep(20000);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 100, 100), card_red) << "the opening card was not drawn";

  const double pressed = process_now();
  x11_press_key(show.dpy, XK_Escape);
  const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  if (!show_emulated()) {
    EXPECT_LT(process_now() - pressed, 2.0);
  }
  stop_show(show);
}

// With one llvmpipe thread frames are slow, so a tap's press and release land between two frames'
// event processing and the key is already up whenever it is read.
TEST(Show, AQuickEscTapBetweenSlowFramesEndsTheShow) {
  for (const useconds_t tap_after_us : {400000u, 1100000u, 2300000u}) {
    SCOPED_TRACE(tap_after_us);
    RunningShow show = start_show(1280, 720, {"LP_NUM_THREADS=1"});
    ASSERT_NE(show.window, 0u);
    usleep(tap_after_us);
    const double tapped = process_now();
    x11_tap_key(show.dpy, XK_Escape);
    const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
    EXPECT_TRUE(result.exited) << "the tap was lost? " << process_describe(result);
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(process_now() - tapped, 2.0);
    stop_show(show);
  }
}

TEST(Show, EndsWhenTheWindowIsAskedToClose) {
  RunningShow show = start_show(1280, 720);
  ASSERT_NE(show.window, 0u);
  usleep(300000);
  x11_request_close(show.dpy, show.window);
  const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  stop_show(show);
}

TEST(Show, OnATallerScreenThePictureIsCentredBetweenBlackBars) {
  RunningShow show = start_show(1280, 1024);
  ASSERT_NE(show.window, 0u);
  // The window is grown to the screen when the show first processes its events, which it does
  // after the music has started.
  int width = 0, height = 0;
  for (int i = 0; i < 50 && height != 1024; ++i) {
    x11_window_size(show.dpy, show.window, &width, &height);
    if (height != 1024) usleep(100000);
  }
  EXPECT_EQ(height, 1024) << "the window takes the whole screen; the picture is letterboxed inside";
  // The opening card scene clears its picture to red once the music is heard; the bars above and
  // below stay black.
  for (int i = 0; i < 50 && x11_screen_pixel(show.dpy, 100, 153) != 0xFF0000u; ++i) usleep(100000);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 640, 10), 0x000000u);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 640, 1014), 0x000000u);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 100, 153), 0xFF0000u);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 100, 870), 0xFF0000u);
  EXPECT_EQ(x11_screen_pixel(show.dpy, 100, 151), 0x000000u);
  x11_press_key(show.dpy, XK_Escape);
  const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  stop_show(show);
}

}  // namespace
