// The real executable's sound as a viewer meets it: with no sound server the show still runs and its
// terminal stays clean; with sound, ending it by Esc or by closing the window lets the music play up
// to the end and the process still exits 0 promptly, without a crash in exit-time clean-up.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 15.0;
constexpr double run_before_end_s = 3.0;  // the chosen point: well into the first scene's music
constexpr double exit_limit_s = 2.0;      // from Esc or the close request to the process gone
constexpr double heard_before_end_s = 0.5;  // of sound that must reach the sink just before the end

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
    const Window window = x11_find_window(dpy, display_title, window_timeout_s);
    ASSERT_NE(window, 0u);
    usleep(static_cast<useconds_t>(run_before_end_s * 1e6));

    const std::size_t frames_at_end = recorder.frames.load();
    const double ended = process_now();
    if (c.ending == Ending::esc) {
      x11_press_key(dpy, XK_Escape);
    } else {
      x11_request_close(dpy, window);
    }
    const ProcessResult result = process_wait(child, 10.0);
    const double exit_took = process_now() - ended;
    recorder_stop(recorder);
    x11_close(dpy);
    xvfb_stop(server);

    ASSERT_TRUE(result.exited) << "still running after the end was asked for";
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(exit_took, exit_limit_s);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(sound_library_lines(result.err), "") << "stderr:\n" << result.err;
    if (c.sound) {
      const std::size_t window_frames = static_cast<std::size_t>(heard_before_end_s * music_rate);
      ASSERT_GT(frames_at_end, window_frames);
      const std::vector<std::int16_t> before_end(recorder.samples.begin() + 2 * (frames_at_end - window_frames),
                                                 recorder.samples.begin() + 2 * frames_at_end);
      EXPECT_LT(first_loud_frame(before_end), recorder_chunk_frames) << "the music was not playing up to the end";
    }
  }
}

}  // namespace
