// The real executable when its sound server goes away mid-show: the picture goes on, the terminal
// stays clean and Esc still ends it promptly with 0; and when the server comes back, the music is heard again
// within about 2 s, at the very place it would have reached had it never stopped. The server is a private
// PulseAudio started and killed here, so other sound users of the machine are never touched.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "sound_device.h"
#include "sound_server.h"
#include "soundtrack_render.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double kill_after_s = 4.0;       // into the show, after its window appeared
constexpr double restart_after_s = 1.0;    // after the kill
// From the server answering again to music heard. The device probes for its output every
// device_probe_interval and reopens in about reopen_s; but a null sink that has just started renders
// up to fresh_sink_ahead_s ahead before any client asks for less (its reported latency then drains at
// the playing rate), so the first stream on it is pulled and heard only after that.
constexpr double reopen_s = 0.15;
constexpr double fresh_sink_ahead_s = 1.5;
constexpr double back_within_s = 2.5;
static_assert(device_probe_interval + reopen_s + fresh_sink_ahead_s < back_within_s,
              "the music cannot be back within back_within_s");
constexpr double listened_after_restart_s = 4.0;
constexpr double compared_s = 1.0;         // of the resumed music, once it has settled
constexpr double settle_s = 0.3;           // after it is heard again
constexpr double position_search_s = 0.1;  // either side of where it should be
constexpr double position_tolerance_s = 2.0 / 60.0;  // two frames at 60 Hz
constexpr double min_correlation = 0.95;
constexpr int onset_threshold = 64;

// Where in the reference the heard audio from `heard_start` matches best, searching `around` ± the
// window, and how well.
struct Match {
  std::size_t reference_frame;
  double correlation;
};
Match best_match(const std::vector<std::int16_t>& heard, std::size_t heard_start,
                 const std::vector<std::int16_t>& reference, double around, std::size_t frames) {
  const auto search = static_cast<long>(position_search_s * music_rate);
  Match best{0, -1.0};
  for (long f = static_cast<long>(around) - search; f <= static_cast<long>(around) + search; ++f) {
    if (f < 0) continue;
    const double c = correlation(heard, heard_start, reference, static_cast<std::size_t>(f), frames);
    if (c > best.correlation) best = Match{static_cast<std::size_t>(f), c};
  }
  return best;
}

// A row of the screen, to tell whether the picture still moves.
std::vector<unsigned long> screen_row(Display* dpy) {
  std::vector<unsigned long> row;
  for (int x = 20; x < display_width; x += 40) row.push_back(x11_screen_pixel(dpy, x, display_height / 3));
  return row;
}

TEST(SoundServerLoss, WhileItStaysGoneThePictureGoesOnAndEscEndsTheShowQuietly) {
  constexpr double retrying_s = 1.5;  // the device probes every device_probe_interval meanwhile
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  SoundServer server = server_start(dir.path);
  ASSERT_FALSE(server.socket.empty()) << "the private sound server did not start";
  XvfbServer screen = xvfb_start(display_width, display_height);
  ASSERT_FALSE(screen.display.empty());
  Display* dpy = x11_open(screen.display);
  ASSERT_NE(dpy, nullptr);
  ChildProcess show = process_spawn(show_command(),
                                    {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY", "PULSE_SERVER=" + server.socket});
  ASSERT_NE(x11_find_window(dpy, display_title, window_timeout_s), 0u);
  std::this_thread::sleep_for(std::chrono::duration<double>(kill_after_s));

  server_kill(server);
  std::this_thread::sleep_for(std::chrono::duration<double>(retrying_s));
  const std::vector<unsigned long> earlier = screen_row(dpy);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<unsigned long> later = screen_row(dpy);
  const double pressed = process_now();
  x11_press_key(dpy, XK_Escape);
  const ProcessResult result = process_wait(show, 10.0);
  const double exit_took = process_now() - pressed;
  x11_close(dpy);
  xvfb_stop(screen);

  EXPECT_NE(earlier, later) << "the picture stood still";
  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  EXPECT_LT(exit_took, 2.0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(SoundServerLoss, MusicComesBackWhereItShouldBeAndTheShowStaysQuiet) {
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());

  SoundServer server = server_start(dir.path);
  ASSERT_FALSE(server.socket.empty()) << "the private sound server did not start";
  // The recorder in this process and the show both talk to the private server only.
  const EnvSetting private_server("PULSE_SERVER", server.socket.c_str());

  XvfbServer screen = xvfb_start(display_width, display_height);
  ASSERT_FALSE(screen.display.empty());
  Display* dpy = x11_open(screen.display);
  ASSERT_NE(dpy, nullptr);

  MonitorRecorder before;
  ASSERT_TRUE(recorder_start(before)) << before.error;
  ASSERT_TRUE(recorder_wait(before, recorder_chunk_frames, 5.0));
  ChildProcess show = process_spawn(show_command(), {"DISPLAY=" + screen.display, "WAYLAND_DISPLAY"});
  ASSERT_NE(x11_find_window(dpy, display_title, window_timeout_s), 0u);
  std::this_thread::sleep_for(std::chrono::duration<double>(kill_after_s));

  server_kill(server);
  recorder_stop(before);  // its connection died with the server
  std::this_thread::sleep_for(std::chrono::duration<double>(restart_after_s));
  server = server_start(dir.path);
  ASSERT_FALSE(server.socket.empty()) << "the private sound server did not restart";
  const double restarted = process_now();
  MonitorRecorder after;
  ASSERT_TRUE(recorder_start(after)) << after.error;
  ASSERT_TRUE(recorder_wait(after, static_cast<std::size_t>(listened_after_restart_s * music_rate), 10.0));
  const unsigned long picture = x11_screen_pixel(dpy, 640, 360);
  x11_press_key(dpy, XK_Escape);
  const ProcessResult result = process_wait(show, 10.0);
  recorder_stop(after);
  server_kill(server);
  x11_close(dpy);
  xvfb_stop(screen);

  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_NE(picture, 0x000000u) << "the picture went black";

  const double reference_s = 2.0 * (kill_after_s + restart_after_s + listened_after_restart_s) + 5.0;
  const std::vector<std::int16_t> reference = soundtrack_opening(reference_s);
  ASSERT_FALSE(reference.empty());

  // When order 0 row 0 was heard, from the opening recorded before the kill.
  const std::size_t reference_onset = first_loud_frame(reference, onset_threshold);
  const std::size_t heard_onset = first_loud_frame(before.samples, onset_threshold);
  ASSERT_LT(heard_onset, before.samples.size() / 2) << "no music before the kill";
  const double first_row_heard =
      recorder_time(before, heard_onset) - static_cast<double>(reference_onset) / music_rate;

  const std::size_t back = first_loud_frame(after.samples, onset_threshold);
  ASSERT_LT(back, after.samples.size() / 2) << "the music never came back";
  const double back_after = recorder_time(after, back) - restarted;
  std::printf("music heard again %.0f ms after the server answered\n", back_after * 1e3);
  EXPECT_LE(back_after, back_within_s);
  RecordProperty("back_after_restart_ms", static_cast<int>(back_after * 1e3));

  const std::size_t compared_start = back + static_cast<std::size_t>(settle_s * music_rate);
  const auto compared = static_cast<std::size_t>(compared_s * music_rate);
  ASSERT_LE(compared_start + compared, after.samples.size() / 2);
  const double expected = (recorder_time(after, compared_start) - first_row_heard) * music_rate;
  const Match match = best_match(after.samples, compared_start, reference, expected, compared);
  const double off = (static_cast<double>(match.reference_frame) - expected) / music_rate;
  std::printf("resumed at %.3f s of the music, %+.1f ms from where it should be (correlation %.3f)\n",
              static_cast<double>(match.reference_frame) / music_rate, off * 1e3, match.correlation);
  EXPECT_GE(match.correlation, min_correlation) << "what was heard is not the music near where it should be";
  EXPECT_LE(std::fabs(off), position_tolerance_s);
  RecordProperty("resume_offset_us", static_cast<int>(off * 1e6));
}

}  // namespace
