// The real executable playing the whole programme by itself on a private 1280x720 screen until the end
// entry closes it, with screenshots taken along the way. The run takes the whole show, about 115 s, so
// everything seen on screen is checked in that one run (the programme's entries as registered are
// runtime/programme_table_test's).
#include "display/display.h"
#include "support/process.h"
#include "support/programme_shape.h"
#include "support/x11_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One screenshot: when it was taken and how much of a sparse grid of the screen showed each colour.
constexpr int sample_columns = 16, sample_rows = 9;

struct Target {
  const char* what;
  unsigned long colour;     // 0xRRGGBB, the entry's background
  double from, to;          // seconds of show time the entry covers
  double min_share;         // share of the grid that must show the colour in at least one screenshot
  double best_share = 0.0;  // seen
};

// How much later than the show's own start the window may be seen (the search polls).
constexpr double window_seen_late_s = 0.5;

bool colour_near(unsigned long a, unsigned long b) {
  for (int shift : {0, 8, 16}) {
    const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
    if (d < -2 || d > 2) return false;
  }
  return true;
}

TEST(WholeShow, PlaysTheWholeProgrammeByItselfAndEndsWithStatusZero) {
  XvfbServer server = xvfb_start(display_width, display_height);
  ASSERT_FALSE(server.display.empty());
  Display* dpy = x11_open(server.display);
  ASSERT_NE(dpy, nullptr);
  ChildProcess child = process_spawn(show_command(), {"DISPLAY=" + server.display, "WAYLAND_DISPLAY"});
  const Window window = x11_find_window(dpy, display_title, 15.0);
  const double shown = process_now();  // the boot entry has just opened the display
  ASSERT_NE(window, 0u);

  // The show's first frames come once the music is heard (a few tenths of a second after the window
  // opens), and each entry change drops the overshoot of its last frame, so show time trails the clock
  // by more on a slow machine; each interval lies inside its entry with that slack, and the transition
  // is looked for until the next photo visit's tint has long replaced it.
  Target targets[] = {
      {"card_flyin_a (entry 1): red", 0xFF0000, 1.0, 6.0, 0.5},
      {"photo visit 1 (entry 3): tint (1.0, 0.2, 0.4)", 0xFF3366, 14.0, 18.3, 0.2},
      {"first transition (entry 4): (0.5, 0.5, 1.0)", 0x8080FF, 18.9, 21.0, 0.5},
  };
  const double last_target = 21.0;
  while (process_now() - shown < last_target) {
    const double t = process_now() - shown;
    std::vector<unsigned long> samples;
    for (int r = 0; r < sample_rows; ++r) {
      for (int c = 0; c < sample_columns; ++c) {
        samples.push_back(x11_screen_pixel(dpy, (2 * c + 1) * display_width / (2 * sample_columns),
                                           (2 * r + 1) * display_height / (2 * sample_rows)));
      }
    }
    for (Target& target : targets) {
      if (t < target.from || t > target.to) continue;
      int hits = 0;
      for (unsigned long s : samples) hits += colour_near(s, target.colour);
      target.best_share = std::max(target.best_share, static_cast<double>(hits) / samples.size());
    }
    usleep(100000);
  }

  const ProcessResult result = process_wait(child, 150.0);
  ASSERT_TRUE(result.exited) << "still running 150 s after its window opened";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  const double ran = process_now() - shown;
  EXPECT_GT(ran, programme_shape_seconds - window_seen_late_s)
      << "the end entry comes after " << programme_shape_seconds << " s of show time";
  EXPECT_LT(ran, 130.0);
  for (const Target& target : targets) {
    EXPECT_GE(target.best_share, target.min_share) << target.what;
    std::printf("%s: best share %.2f\n", target.what, target.best_share);
  }
  std::printf("ran %.2f s after the window appeared\n", ran);
  x11_close(dpy);
  xvfb_stop(server);
}

}  // namespace
