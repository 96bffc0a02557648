// The ring scenes' kick that grows without bound, their star, the flag transition's alternating colours
// and its approach in z, and the closing fade's clear colours, each driven frame by frame.
#include "audio/beat.h"
#include "scene_probe.h"
#include "scenes/scenes.h"

#include <cmath>
#include <vector>

namespace {

using RingScene = SceneTest;
using FlagTransition = SceneTest;
using FadeScene = SceneTest;

void expect_pixel_near(const Rgb& got, const Rgb& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1) << "channel " << i;
}

TEST_F(RingScene, KickIsUnboundedAndEachBeatResetsIt) {
  struct RingFrame {
    float dt;
    int beats;
    float expected;  // kick_depth after the frame
  };
  struct RingCase {
    const char* name;
    bool beat_before_init;  // raised during the transition before
    std::vector<RingFrame> frames;
  };
  std::vector<RingFrame> no_beats(278, RingFrame{0.02f, 0, 0.0f});
  for (size_t i = 0; i < no_beats.size(); ++i) no_beats[i].expected = 0.006f * (i + 1);  // 1.668 at the end
  std::vector<RingFrame> beat_late = no_beats;
  beat_late.push_back({0.02f, 1, -0.194f});
  const RingCase cases[] = {
      {"without beats it grows for the whole entry, far past 0.4", false, no_beats},
      {"a beat resets it whatever it was", false, beat_late},
      {"a beat left pending by the transition kicks the first frame", true, {{0.02f, 0, -0.194f}, {0.02f, 0, -0.188f}}},
      {"kicks do not accumulate", false, {{0.1f, 1, -0.17f}, {0.1f, 1, -0.17f}}},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.name);
    beat_pending = c.beat_before_init ? 1 : 0;
    kick_depth = 5.0f;
    ring_scene_b_init();
    EXPECT_EQ(kick_depth, 0.0f);
    load_eye_space_projection();
    for (size_t i = 0; i < c.frames.size(); ++i) {
      for (int b = 0; b < c.frames[i].beats; ++b) beat_pending = 1;
      ring_scene_b_render(c.frames[i].dt);
      ASSERT_NEAR(kick_depth, c.frames[i].expected, 1e-4) << "frame " << i;
    }
    // The card sits at -0.8 - kick_depth, 0.02 right of centre, its shadow 0.02 further right and lower.
    const auto polygons = capture_polygons([] { ring_scene_b_render(0.0f); });
    const Box card = eye_box(with_colour(polygons, 1, 1, 1, 1));
    EXPECT_NEAR(card.min_z, -0.8 - kick_depth, 1e-4);
    EXPECT_NEAR(card.min_x, -0.48, 1e-4);
    EXPECT_NEAR(card.min_y, -0.5, 1e-4);
    const Box shadow = eye_box(with_colour(polygons, 0, 0, 0, 0.5f));
    EXPECT_NEAR(shadow.min_x, -0.46, 1e-4);
    EXPECT_NEAR(shadow.min_y, -0.52, 1e-4);
  }
}

TEST_F(RingScene, StarTurnsFiftyDegreesPerSecondWithItsShadowBehindAndOffset) {
  ring_a.clock = 1.0f;
  ring_scene_a_init();
  EXPECT_EQ(ring_a.clock, 1.0f) << "one programme entry: init does not reset the clock";
  EXPECT_EQ(clear_colour(), (std::array<float, 4>{0.8f, 0.4f, 0.3f, 1.0f}));
  // Record k has a = 2k pi / 7; corners at a, a - 2pi/3, a - 4pi/3, 18 from the axis; point 0 unscaled.
  for (int k = 0; k < ring_triangle_count; ++k) {
    const double a = static_cast<float>(2.0 * k * M_PI / 7.0);
    const RingTriangle& tri = ring_a.table[k];
    EXPECT_FLOAT_EQ(tri.point[0][0], std::cos(a));
    EXPECT_FLOAT_EQ(tri.point[0][1], std::sin(a));
    for (int corner = 0; corner < 3; ++corner) {
      EXPECT_FLOAT_EQ(tri.point[corner + 1][0], 18.0 * std::cos(a - corner * 2.0 * M_PI / 3.0));
      EXPECT_FLOAT_EQ(tri.point[corner + 1][1], 18.0 * std::sin(a - corner * 2.0 * M_PI / 3.0));
      EXPECT_EQ(tri.point[corner + 1][2], -10.0f);
    }
  }

  load_eye_space_projection();
  const auto polygons = capture_polygons([] { ring_scene_a_render(0.8f); });  // clock 1.8: 90 degrees
  const auto star = with_colour(polygons, 0.7f, 0.2f, 0.1f, 1.0f);
  const auto shadow = with_colour(polygons, 0, 0, 0, 1.0f);
  ASSERT_EQ(star.size(), 7u);
  ASSERT_EQ(shadow.size(), 7u);
  // Corner 1 of record 0 starts on +x and has turned a quarter turn counter-clockwise, onto +y.
  const EyePoint tip = eye_of(star[0][0]);
  EXPECT_NEAR(tip.x, 0.0, 1e-3);
  EXPECT_NEAR(tip.y, 18.0, 1e-3);
  EXPECT_NEAR(tip.z, -20.0, 1e-3);
  const EyePoint shadow_tip = eye_of(shadow[0][0]);
  EXPECT_NEAR(shadow_tip.x, 1.5, 1e-3);
  EXPECT_NEAR(shadow_tip.y, 16.5, 1e-3);
  EXPECT_NEAR(shadow_tip.z, -21.0, 1e-3);
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(FlagTransition, ColoursAlternateFromVisitToVisit) {
  transition_visits = 0;
  const Rgb blue = {128, 128, 255}, amber = {255, 179, 0};
  for (int visit = 0; visit < 4; ++visit) {
    SCOPED_TRACE(visit);
    flag_transition_init();
    EXPECT_EQ(transition_visits, visit + 1);
    frame_clear();
    expect_pixel_near(pixel_at(5, 5), visit % 2 == 0 ? blue : amber);
  }
}

TEST_F(FlagTransition, PictureSpinsClockwiseAndComesAtTheViewerTwentyUnitsPerSecond) {
  transition_clock = 7.0f;
  beat_pending = 1;
  flag_transition_init();
  EXPECT_EQ(transition_clock, 0.0f);
  load_eye_space_projection();  // the render keeps the init's projection, so this one stands

  struct TransitionFrame {
    float dt;
    double z;         // eye z of the square
    double degrees;   // clockwise turn as seen
  };
  const TransitionFrame frames[] = {{0.01f, -19.8, 3.5}, {0.24f, -15.0, 87.5}, {0.25f, -10.0, 175.0}};
  for (const TransitionFrame& want : frames) {
    SCOPED_TRACE(want.z);
    const auto square = with_colour(capture_polygons([&] { flag_transition_render(want.dt); }), 1, 1, 1, 1);
    ASSERT_FALSE(square.empty());
    // The corner that starts at (-0.5, -0.5), turned clockwise about the axis.
    const double a = -want.degrees * M_PI / 180.0 + 1.25 * M_PI;
    const double corner_x = std::sqrt(0.5) * std::cos(a), corner_y = std::sqrt(0.5) * std::sin(a);
    bool corner_found = false;
    for (const FeedbackPolygon& p : square) {
      for (const FeedbackVertex& v : p) {
        const EyePoint e = eye_of(v);
        EXPECT_NEAR(e.z, want.z, 1e-3);
        EXPECT_NEAR(std::hypot(e.x, e.y), std::sqrt(0.5), 1e-3);
        corner_found = corner_found || (std::abs(e.x - corner_x) < 1e-3 && std::abs(e.y - corner_y) < 1e-3);
      }
    }
    EXPECT_TRUE(corner_found);
  }

  // Under the real projection the square passes the near plane at c = 0.995 and only the background shows.
  set_perspective(45.0f);
  transition_clock = 0.99f;
  frame_clear();
  const auto polygons = capture_polygons([] { flag_transition_render(0.006f); });
  EXPECT_TRUE(polygons.empty());
  EXPECT_EQ(beat_pending.load(), 1) << "the transition leaves the beat for the next listening scene";
  beat_pending = 0;
}

TEST_F(FadeScene, ClearColourDarkensFromPaleBlueToBlackAndStays) {
  fade_clock = 0.0f;
  fade_scene_init();
  struct FadeFrame {
    float dt;
    Rgb next_clear;  // what the frame after this render is cleared to
  };
  const FadeFrame frames[] = {
      {0.0f, {128, 128, 255}},  // a frame time of 0 changes nothing
      {0.5f, {64, 64, 191}},
      {0.5f, {0, 0, 128}},      // fade_clock 1.0
      {1.0f, {0, 0, 0}},        // fade_clock 2.0
      {3.0f, {0, 0, 0}},        // negative components clamp to 0
  };
  frame_clear();
  expect_pixel_near(pixel_at(640, 360), {128, 128, 255});  // the entry's first frame
  for (const FadeFrame& f : frames) {
    SCOPED_TRACE(fade_clock);
    fade_scene_render(f.dt);
    frame_clear();
    expect_pixel_near(pixel_at(640, 360), f.next_clear);
    expect_pixel_near(pixel_at(3, 700), f.next_clear);
  }
  EXPECT_EQ(fade_clock, 5.0f);
}

}  // namespace
