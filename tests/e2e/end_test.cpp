// However the show is ended and whenever, the process exits with status 0 promptly: under wine an
// exit that left the sound stream open was killed by SIGSEGV about one end in 35, at random moments,
// in wine's own audio thread. This is the suite's short sample of that; tests/e2e/show_end_bench runs
// hundreds. Each case's moment is random; a failure prints it with the seed to repeat the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "audio/music.h"
#include "display/display.h"
#include "e2e/show_end.h"

namespace {

constexpr int runs_per_ending = 2;
constexpr double earliest_s = 0.2;  // after the window appears: the boot's start hold may be under way
constexpr double latest_s = 4.0;    // well into the first scene's music
constexpr double exit_bound_s = 2.0;  // from Esc or the close request to the process gone

TEST(ShowEnd, EveryEndingAtRandomMomentsExitsWithStatusZero) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(earliest_s, latest_s);
  XvfbServer server = xvfb_start(display_width, display_height);
  ASSERT_FALSE(server.display.empty());
  Display* dpy = x11_open(server.display);
  ASSERT_NE(dpy, nullptr);
  for (int i = 0; i < runs_per_ending; ++i) {
    for (const ShowEnding ending : show_endings) {
      const double at = moment(random);
      const ShowEndRun run = show_end_run(dpy, server.display, ending, at);
      std::printf("%-13s at %.2f s: %s\n", show_ending_name(ending), at, show_end_describe(run).substr(0, 80).c_str());
      EXPECT_TRUE(show_end_clean(run, exit_bound_s))
          << show_ending_name(ending) << " " << at << " s after the window (seed " << seed
          << "): " << show_end_describe(run);
      EXPECT_EQ(run.result.out, "");
    }
  }
  x11_close(dpy);
}

// Until the music's output plays (over a second on the suite's idle sink) the window stays black; an
// Esc or a close request then still ends the show at once, not when the output has started.
TEST(ShowEnd, EndsAtOnceWhileTheMusicStarts) {
  constexpr double early_s = 0.05;        // after the window appears
  XvfbServer server = xvfb_start(display_width, display_height);
  ASSERT_FALSE(server.display.empty());
  Display* dpy = x11_open(server.display);
  ASSERT_NE(dpy, nullptr);
  for (const ShowEnding ending : {ShowEnding::esc, ShowEnding::close_request}) {
    const ShowEndRun run = show_end_run(dpy, server.display, ending, early_s);
    std::printf("%-13s at %.2f s: %s\n", show_ending_name(ending), early_s, show_end_describe(run).substr(0, 80).c_str());
    EXPECT_TRUE(show_end_clean(run, show_end_bound)) << show_ending_name(ending) << ": " << show_end_describe(run);
  }
  x11_close(dpy);
}

}  // namespace
