// The real executable's sound as a viewer meets it: with no sound server the show still runs and its
// terminal stays clean; with sound, ending it by Esc or by closing the window lets the music play up
// to the end and the process still exits 0 promptly, without a crash in exit-time clean-up.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "soundtrack_render.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double run_before_end_s = 3.0;  // the chosen point: well into the first scene's music
constexpr double exit_limit_s = 2.0;      // from Esc or the close request to the process gone
constexpr double heard_before_end_s = 0.5;  // of sound that must reach the sink just before the end
constexpr int music_threshold = 1000;       // sample magnitude: the music, not a stray sample

enum class Ending { esc, close };

struct Case {
  const char* name;
  std::vector<std::string> env;
  Ending ending;
  bool sound;  // a sound server is reachable
};

// Lines that the sound libraries write when left to themselves.
std::string sound_library_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string line, found;
  while (std::getline(lines, line)) {
    for (const char* word : {"ALSA", "alsa", "JACK", "Jack", "jack", "PortAudio", "Expression '", "PulseAudio", "openmpt"}) {
      if (line.find(word) != std::string::npos) {
        found += line + "\n";
        break;
      }
    }
  }
  return found;
}

TEST(ShowSound, RunsAndEndsCleanlyWithAndWithoutSound) {
  const Case cases[] = {
      // Without the server the default ALSA device is the first card, and this machine has none.
      {"no sound server reachable", {"PULSE_SERVER=unix:/nonexistent/halcyra"}, Ending::esc, false},
      {"sound, ended by Esc", {}, Ending::esc, true},
      {"sound, window closed", {}, Ending::close, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XvfbServer server = xvfb_start(display_width, display_height);
    ASSERT_FALSE(server.display.empty());
    Display* dpy = x11_open(server.display);
    ASSERT_NE(dpy, nullptr);
    MonitorRecorder recorder;
    if (c.sound) {
      ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
      ASSERT_TRUE(recorder_wait(recorder, recorder_chunk_frames, 5.0));
    }
    std::vector<std::string> env = c.env;
    env.push_back("DISPLAY=" + server.display);
    env.push_back("WAYLAND_DISPLAY");
    ChildProcess child = process_spawn(show_command(), env);
    const Window window = x11_find_window(dpy, display_title, show_wait_s(window_timeout_s));
    ASSERT_NE(window, 0u);
    // Under emulation the music starts seconds after the window and drops out now and then: a show
    // with sound runs longer before it is ended, and only that its music reached the sink is checked.
    usleep(static_cast<useconds_t>((c.sound ? show_wait_s(run_before_end_s) : run_before_end_s) * 1e6));

    const std::size_t frames_at_end = recorder.frames.load();
    const double ended = process_now();
    if (c.ending == Ending::esc) {
      x11_press_key(dpy, XK_Escape);
    } else {
      x11_request_close(dpy, window);
    }
    const ProcessResult result = process_wait(child, show_wait_s(10.0));
    const double exit_took = process_now() - ended;
    recorder_stop(recorder);
    x11_close(dpy);
    xvfb_stop(server);

    ASSERT_TRUE(result.exited) << process_describe(result);
    EXPECT_EQ(result.status, 0);
    if (!show_emulated()) {
      EXPECT_LT(exit_took, exit_limit_s);
    }
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(sound_library_lines(result.err), "") << "stderr:\n" << result.err;
    if (c.sound && show_emulated()) {
      const std::vector<std::int16_t> before_end(recorder.samples.begin(), recorder.samples.begin() + 2 * frames_at_end);
      EXPECT_LT(first_loud_frame(before_end, music_threshold), frames_at_end) << "the music never reached the sink";
    } else if (c.sound) {
      const std::size_t window_frames = static_cast<std::size_t>(heard_before_end_s * music_rate);
      ASSERT_GT(frames_at_end, window_frames);
      const std::vector<std::int16_t> before_end(recorder.samples.begin() + 2 * (frames_at_end - window_frames),
                                                 recorder.samples.begin() + 2 * frames_at_end);
      EXPECT_LT(first_loud_frame(before_end), recorder_chunk_frames) << "the music was not playing up to the end";
    }
  }
}

// As a viewer meets it: the wall time of the first red frame (the opening card, a frame or so into the
// programme) against that of the first row heard, from the sink's monitor. The red frame shows only
// after the card's start and first render, which take tens of milliseconds on a busy llvmpipe and
// cannot be seen from here; audio_start_test holds music_start itself to a frame. This catches a
// start that is off by several frames, as one that does not wait for the device is.
TEST(ShowSound, TheFirstPictureComesWithTheFirstRowHeard) {
  constexpr double first_scene_s = 0.01;  // the boot entry, before the red card
  constexpr double tolerance_s = 0.1;
  constexpr int onset_threshold = 64;
  const std::vector<std::int16_t> reference = soundtrack_opening(1.0);
  ASSERT_FALSE(reference.empty());
  const std::size_t reference_onset = first_loud_frame(reference, onset_threshold);

  XvfbServer server = xvfb_start(display_width, display_height);
  ASSERT_FALSE(server.display.empty());
  Display* dpy = x11_open(server.display);
  ASSERT_NE(dpy, nullptr);
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
  ASSERT_TRUE(recorder_wait(recorder, recorder_chunk_frames, 5.0));
  ChildProcess child = process_spawn(show_command(), {"DISPLAY=" + server.display, "WAYLAND_DISPLAY"});
  ASSERT_NE(x11_find_window(dpy, display_title, window_timeout_s), 0u);
  double red_at = 0.0;
  for (const double deadline = process_now() + 5.0; process_now() < deadline;) {
    if (x11_screen_pixel(dpy, 100, 100) == 0xFF0000u) {
      red_at = process_now();
      break;
    }
  }
  usleep(500000);
  x11_press_key(dpy, XK_Escape);
  const ProcessResult result = process_wait(child, 10.0);
  recorder_stop(recorder);
  x11_close(dpy);
  xvfb_stop(server);
  ASSERT_TRUE(result.exited) << process_describe(result);
  ASSERT_GT(red_at, 0.0) << "the red card never showed";

  const std::size_t heard_onset = first_loud_frame(recorder.samples, onset_threshold);
  ASSERT_LT(heard_onset, recorder.samples.size() / 2) << "nothing was heard";
  const double first_row_heard =
      recorder_time(recorder, heard_onset) - static_cast<double>(reference_onset) / music_rate;
  const double offset = red_at - first_scene_s - first_row_heard;
  std::printf("programme time 0 (first red frame less %.0f ms) is %+.1f ms from the first row heard\n",
              first_scene_s * 1e3, offset * 1e3);
  RecordProperty("picture_after_music_us", static_cast<int>(offset * 1e6));
  EXPECT_LE(std::fabs(offset), tolerance_s);
}

}  // namespace
