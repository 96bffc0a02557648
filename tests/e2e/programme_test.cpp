// The show programme: its 35 entries as registered, and the real executable playing all of them by itself
// on a private 1280x720 screen until the end entry closes it, with screenshots taken along the way. The
// run takes the whole show, about 115 s, so everything seen on screen is checked in that one run.
#include "display/display.h"
#include "entries.h"
#include "programme.h"
#include "scenes/scenes.h"
#include "support/process.h"
#include "support/x11_session.h"
#include "timeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(Programme, ThirtyFiveEntriesInTheTablesOrder) {
  timeline_reset();
  show_programme_register();
  ASSERT_EQ(timeline.count, 35u);
  const SceneEntry* e = timeline.entries;
  EXPECT_EQ(e[0].init, boot_scene_init);
  EXPECT_EQ(e[34].init, end_scene_init);
  EXPECT_EQ(e[34].render, end_scene_render);

  double sum = 0.0;
  for (int i = 0; i <= 33; ++i) sum += e[i].duration;
  EXPECT_NEAR(sum, 114.53, 1e-4) << "the end entry's duration does not count";
  EXPECT_EQ(e[0].duration, 0.01f);

  // The nth photo visit is entry 2n + 1 up to the sixth and 2n + 5 from the seventh; every even entry from
  // 4 to 32 is a transition.
  std::vector<int> photo, transition;
  for (int i = 0; i < 35; ++i) {
    if (e[i].init == photo_scene_init) {
      photo.push_back(i);
      EXPECT_EQ(e[i].render, photo_scene_render);
      EXPECT_EQ(e[i].deinit, photo_scene_deinit);
      EXPECT_EQ(e[i].duration, 5.56f);
    }
    if (e[i].init == flag_transition_init) {
      transition.push_back(i);
      EXPECT_EQ(e[i].render, flag_transition_render);
      EXPECT_EQ(e[i].duration, 1.0f);
    }
  }
  EXPECT_EQ(photo, (std::vector<int>{3, 5, 7, 9, 11, 13, 19, 21, 23, 25, 27, 29}));
  EXPECT_EQ(transition, (std::vector<int>{4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}));

  struct Single {
    int entry;
    SceneInit init;
    SceneRender render;
    float duration;
  };
  const Single singles[] = {
      {1, card_flyin_a_init, card_flyin_a_render, 6.56f}, {2, card_flyin_b_init, card_flyin_b_render, 6.56f},
      {15, ring_scene_b_init, ring_scene_b_render, 5.56f}, {17, ring_scene_a_init, ring_scene_a_render, 5.56f},
      {31, card_flyin_c_init, card_flyin_c_render, 6.56f}, {33, fade_scene_init, fade_scene_render, 2.0f},
  };
  for (const Single& s : singles) {
    SCOPED_TRACE(s.entry);
    EXPECT_EQ(e[s.entry].init, s.init);
    EXPECT_EQ(e[s.entry].render, s.render);
    EXPECT_EQ(e[s.entry].duration, s.duration);
  }
}

// One screenshot: when it was taken and how much of a sparse grid of the screen showed each colour.
constexpr int sample_columns = 16, sample_rows = 9;

struct Target {
  const char* what;
  unsigned long colour;     // 0xRRGGBB, the entry's background
  double from, to;          // seconds of show time the entry covers
  double min_share;         // share of the grid that must show the colour in at least one screenshot
  double best_share = 0.0;  // seen
};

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
  EXPECT_GT(ran, 114.0) << "the end entry comes after 114.53 s of show time";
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
