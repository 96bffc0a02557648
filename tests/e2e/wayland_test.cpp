// The real executable in a Wayland session, the desktop most Linux viewers have: weston's headless
// compositor with Xwayland (the suite's `wayland` fixture). There the show's X11 window goes through
// Xwayland, the compositor places it, owns the focus (so keys are sent to the window itself) and keeps
// the output at its own mode, which the show cannot change to 1280x720. What the output shows is taken
// with the compositor's own screenshot.
#include "display/display.h"
#include "monitor_recorder.h"
#include "support/process.h"
#include "support/x11_session.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int output_width = 1920;  // the fixture's output
constexpr int output_height = 1080;
constexpr double window_timeout_s = 15.0;
constexpr double fullscreen_timeout_s = 2.0;  // for the compositor to fit the mapped window to the output
// The opening card's red fills the picture once the music has started (at most 2 s after the window).
constexpr double card_timeout_s = 5.0;
constexpr double exit_timeout_s = 10.0;
constexpr double end_bound_s = 2.0;  // from Esc or a close request to the exit, as on Xvfb
constexpr unsigned long card_red = 0xFF0000u;
// The card's shadow lies 2% of its size right of and below it, so the outline of card and shadow is
// centred a few pixels off the picture's centre; a picture drawn in a 1280x720 corner is 320 px off.
constexpr int centre_tolerance_px = 16;
constexpr int edge_inset_px = 4;              // where "near an edge" is looked at
constexpr int loud_threshold = 256;           // sample magnitude; an idle null sink gives exact zeros
// The music starts with the card's red; Esc comes music_played_s after it, when at least min_heard_s
// of it (first to last loud frame) has reached the sink's monitor.
constexpr double music_played_s = 3.0;
constexpr double min_heard_s = 2.0;
constexpr double recorder_timeout_s = 5.0;

// What the fixture wrote: the session's folder (its logs, weston's pid) and Xwayland's display.
struct Session {
  std::string state;
  std::string x11;
};

Session session() {
  Session found;
  const char* state = std::getenv("HALCYRA_TEST_SERVERS");
  if (!state) return found;
  found.state = state;
  std::ifstream(found.state + "/wayland.x11") >> found.x11;
  return found;
}

bool compositor_running(const Session& s) {
  pid_t pid = 0;
  std::ifstream(s.state + "/wayland.pid") >> pid;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field, state;
  stat >> field >> field >> state;  // pid (comm) state; the comm "(weston)" has no space
  return pid > 0 && kill(pid, 0) == 0 && !state.empty() && state != "Z";
}

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::string path;
  std::string error;

  unsigned long pixel(int x, int y) const {
    const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
    return static_cast<unsigned long>(rgb[at]) << 16 | static_cast<unsigned long>(rgb[at + 1]) << 8 | rgb[at + 2];
  }
};

// The output as the compositor composes it, through weston-screenshooter (which weston serves when
// started with --debug); the PNG is kept in the build tree for a look after a failure.
Screenshot take_screenshot(const std::string& name) {
  Screenshot shot;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(HALCYRA_BINARY_DIR) / "tests" / "e2e" / "wayland_test" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  // It writes into its working folder, under a name of its own.
  ChildProcess taker = process_spawn({"/bin/sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder.string()});
  const ProcessResult taken = process_wait(taker, 10.0);
  if (!taken.exited || taken.status != 0) {
    shot.error = "weston-screenshooter failed: " + process_describe(taken) + taken.err;
    return shot;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".png") shot.path = entry.path().string();
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (shot.path.empty() || !png_image_begin_read_from_file(&image, shot.path.c_str())) {
    shot.error = "no screenshot in " + folder.string();
    return shot;
  }
  image.format = PNG_FORMAT_RGB;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr)) {
    shot.error = std::string("unreadable screenshot: ") + image.message;
    return shot;
  }
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  return shot;
}

// The first and last pixel other than the card's red along a row (or a column), or -1, -1 if none.
struct Span {
  int first = -1;
  int last = -1;
};

Span card_span(const Screenshot& shot, bool row, int at) {
  Span span;
  const int length = row ? shot.width : shot.height;
  for (int i = 0; i < length; ++i) {
    if ((row ? shot.pixel(i, at) : shot.pixel(at, i)) == card_red) continue;
    if (span.first < 0) span.first = i;
    span.last = i;
  }
  return span;
}

struct RunningShow {
  Display* dpy = nullptr;
  ChildProcess child;
  Window window = 0;
  double started = 0.0;
  double window_after_s = -1.0;  // from the exec to the window, found by its title
};

RunningShow start_show(const Session& s) {
  RunningShow show;
  show.dpy = x11_open(s.x11);
  if (!show.dpy) return show;
  show.started = process_now();
  // As a Wayland desktop starts it: WAYLAND_DISPLAY set (from the test's environment), and DISPLAY
  // naming Xwayland.
  show.child = process_spawn(show_command(), {"DISPLAY=" + s.x11});
  show.window = x11_find_window(show.dpy, display_title, show_wait_s(window_timeout_s));
  if (show.window) show.window_after_s = process_now() - show.started;
  return show;
}

// The compositor still runs after the show has gone: weston's process, its Xwayland taking a new
// client, and a screenshot of an output the show's picture has left.
void expect_compositor_outlived_the_show(const Session& s) {
  EXPECT_TRUE(compositor_running(s)) << "weston ended with the show; its log is " << s.state << "/wayland.log";
  Display* again = x11_open(s.x11);
  EXPECT_NE(again, nullptr) << "Xwayland " << s.x11 << " no longer answers";
  x11_close(again);
  const Screenshot after = take_screenshot("after");
  ASSERT_TRUE(after.error.empty()) << after.error;
  EXPECT_NE(after.pixel(output_width / 2, output_height / 2), card_red) << "the show's picture is still on the output";
}

class WaylandSession : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = session();
    ASSERT_FALSE(s_.x11.empty()) << "no Wayland session: the suite's fixture `wayland` writes its Xwayland display "
                                    "to HALCYRA_TEST_SERVERS/wayland.x11";
    ASSERT_TRUE(compositor_running(s_));
  }
  Session s_;
};

TEST_F(WaylandSession, TheShowFillsTheOutputWithItsPictureAndMusicAndEndsOnEsc) {
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
  ASSERT_TRUE(recorder_wait(recorder, recorder_chunk_frames, recorder_timeout_s));
  RunningShow show = start_show(s_);
  ASSERT_NE(show.dpy, nullptr) << "Xwayland " << s_.x11 << " does not answer";
  ASSERT_NE(show.window, 0u) << "no window titled " << display_title;
  EXPECT_EQ(x11_count_windows(show.dpy, display_title), 1);

  // Fullscreen: the compositor fits the window to the output, at its origin, soon after it is mapped.
  int width = 0, height = 0, x = -1, y = -1;
  const double fit_deadline = process_now() + show_wait_s(fullscreen_timeout_s);
  do {
    x11_window_size(show.dpy, show.window, &width, &height);
    x11_window_position(show.dpy, show.window, &x, &y);
    if (width == output_width && height == output_height && x == 0 && y == 0) break;
    usleep(20000);
  } while (process_now() < fit_deadline);
  EXPECT_EQ(width, output_width);
  EXPECT_EQ(height, output_height);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  const double card_deadline = process_now() + show_wait_s(card_timeout_s);
  while (x11_window_pixel(show.dpy, show.window, edge_inset_px, edge_inset_px) != card_red &&
         process_now() < card_deadline) {
    usleep(20000);
  }
  const double card_after_s = process_now() - show.started;
  const std::vector<pid_t> streams = playing_stream_pids();
  const Screenshot shot = take_screenshot("card");
  ASSERT_TRUE(shot.error.empty()) << shot.error;
  std::printf("window %dx%d at %d,%d, %.2f s after the exec; the card's red at %.2f s; screenshot %s\n", width,
              height, x, y, show.window_after_s, card_after_s, shot.path.c_str());
  ASSERT_EQ(shot.width, output_width);
  ASSERT_EQ(shot.height, output_height);
  // At 1920x1080 the 16:9 picture is the whole output: the card's background reaches every edge
  // (no bars, no desktop beside a smaller window), and the card is at its centre.
  const int right = output_width - 1 - edge_inset_px, bottom = output_height - 1 - edge_inset_px;
  const int mid_x = output_width / 2, mid_y = output_height / 2;
  for (const auto& [px, py] : std::vector<std::pair<int, int>>{{edge_inset_px, edge_inset_px},
                                                               {mid_x, edge_inset_px},
                                                               {right, edge_inset_px},
                                                               {edge_inset_px, mid_y},
                                                               {right, mid_y},
                                                               {edge_inset_px, bottom},
                                                               {mid_x, bottom},
                                                               {right, bottom}}) {
    EXPECT_EQ(shot.pixel(px, py), card_red) << "at " << px << "," << py;
  }
  const Span across = card_span(shot, true, mid_y);
  const Span down = card_span(shot, false, mid_x);
  ASSERT_GE(across.first, 0) << "no card across the middle of the output";
  ASSERT_GE(down.first, 0) << "no card down the middle of the output";
  std::printf("the card spans x %d..%d on row %d, y %d..%d on column %d\n", across.first, across.last, mid_y,
              down.first, down.last, mid_x);
  EXPECT_NEAR((across.first + across.last) / 2.0, (output_width - 1) / 2.0, centre_tolerance_px);
  EXPECT_NEAR((down.first + down.last) / 2.0, (output_height - 1) / 2.0, centre_tolerance_px);

  const double played_until = show.started + card_after_s + music_played_s;
  while (process_now() < played_until) usleep(20000);
  const pid_t show_pid = show.child.pid;
  const double pressed = process_now();
  x11_send_key(show.dpy, show.window, XK_Escape);
  const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
  const double ended_after_s = process_now() - pressed;
  ASSERT_TRUE(recorder_wait(recorder, recorder.frames.load() + recorder_chunk_frames, recorder_timeout_s));
  recorder_stop(recorder);
  x11_close(show.dpy);
  ASSERT_TRUE(result.exited) << process_describe(result);
  std::printf("ended %.3f s after Esc, status %d\n", ended_after_s, result.status);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  if (!show_emulated()) {
    EXPECT_LT(ended_after_s, end_bound_s);
  }

  // Its music went to the suite's null sink, the default output, as the show's own stream.
  EXPECT_EQ(streams, std::vector<pid_t>{show_pid}) << "the streams playing while the card showed";
  const std::size_t first = first_loud_frame(recorder.samples, loud_threshold);
  const std::size_t last = last_loud_frame(recorder.samples, loud_threshold);
  const double heard_s = first < recorder.samples.size() / 2 ? static_cast<double>(last - first) / recorder.rate : 0.0;
  std::printf("music heard on the sink's monitor for %.2f s\n", heard_s);
  EXPECT_GE(heard_s, min_heard_s);

  expect_compositor_outlived_the_show(s_);
}

TEST_F(WaylandSession, EndsWhenTheWindowIsAskedToClose) {
  RunningShow show = start_show(s_);
  ASSERT_NE(show.dpy, nullptr) << "Xwayland " << s_.x11 << " does not answer";
  ASSERT_NE(show.window, 0u) << "no window titled " << display_title;
  usleep(300000);
  const double requested = process_now();
  x11_request_close(show.dpy, show.window);
  const ProcessResult result = process_wait(show.child, show_wait_s(exit_timeout_s));
  const double ended_after_s = process_now() - requested;
  x11_close(show.dpy);
  ASSERT_TRUE(result.exited) << process_describe(result);
  std::printf("window %.2f s after the exec; ended %.3f s after the close request, status %d\n", show.window_after_s,
              ended_after_s, result.status);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  if (!show_emulated()) {
    EXPECT_LT(ended_after_s, end_bound_s);
  }
  expect_compositor_outlived_the_show(s_);
}

}  // namespace
