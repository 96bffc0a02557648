// The card fly-ins, driven frame by frame: card_flyin_a's exit phase (the rise stops one step above 1, the
// alpha falls without bound), card_flyin_b's approach that holds once past 2 and its beat push, including a
// beat left pending before its init, and card_flyin_c's plain approach. Drawn z and placement are read
// back in eye space from feedback.
#include "audio/beat.h"
#include "scene_probe.h"
#include "scenes/scenes.h"

#include <vector>

namespace {

using CardFlyin = SceneTest;

constexpr double eye_tolerance = 1e-4;

void expect_quad(const std::vector<FeedbackPolygon>& polygons, double x, double y, double z) {
  ASSERT_FALSE(polygons.empty());
  const Box box = eye_box(polygons);
  EXPECT_NEAR(box.min_x, x, eye_tolerance);
  EXPECT_NEAR(box.max_x, x + 1.0, eye_tolerance);
  EXPECT_NEAR(box.min_y, y, eye_tolerance);
  EXPECT_NEAR(box.max_y, y + 1.0, eye_tolerance);
  EXPECT_NEAR(box.min_z, z, eye_tolerance);
  EXPECT_NEAR(box.max_z, z, eye_tolerance);
}

TEST_F(CardFlyin, AExitPhaseDropsTheShadowRisesOneStepAbove1AndFadesWithoutBound) {
  beat_pending = 1;  // not read by this member
  card_flyin_a_init();
  EXPECT_EQ(clear_colour(), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
  load_eye_space_projection();

  card_a_clock = 5.0f;
  card_rise = 0.0f;
  card_alpha = 1.0f;
  const auto approach = capture_polygons([] { card_flyin_a_render(0.125f); });
  const double approach_z = 5.125 * 0.35 - 3.0;
  expect_quad(with_colour(approach, 0, 0, 0, 0.5f), -0.48, -0.52, approach_z);
  expect_quad(with_colour(approach, 1, 1, 1, 1), -0.5, -0.5, approach_z);
  EXPECT_EQ(card_rise, 0.0f);
  EXPECT_EQ(card_alpha, 1.0f);

  struct ExitFrame {
    float rise, alpha;
  };
  // Frames of 0.125 s from a clock of 5.9: every one has z >= -0.9.
  const ExitFrame exits[] = {{0.25f, 0.5f}, {0.5f, 0.0f},    {0.75f, -0.5f}, {1.0f, -1.0f},
                             {1.25f, -1.5f}, {1.25f, -2.0f}, {1.25f, -2.5f}};
  card_a_clock = 5.9f;
  for (const ExitFrame& want : exits) {
    const float clock_before = card_a_clock;
    const auto polygons = capture_polygons([] { card_flyin_a_render(0.125f); });
    SCOPED_TRACE(card_a_clock);
    EXPECT_EQ(card_a_clock, clock_before + 0.125f);
    EXPECT_EQ(card_rise, want.rise);
    EXPECT_EQ(card_alpha, want.alpha);
    // The card alone, its alpha clamped by OpenGL: no shadow once the exit has begun.
    const float shown_alpha = want.alpha < 0.0f ? 0.0f : want.alpha;
    const auto card = with_colour(polygons, 1, 1, 1, shown_alpha);
    EXPECT_EQ(card.size(), polygons.size());
    expect_quad(card, -0.5, want.rise - 0.5, card_a_clock * 0.35 - 3.0);
  }
  EXPECT_EQ(beat_pending.load(), 1);
  beat_pending = 0;
}

TEST_F(CardFlyin, BApproachHoldsPastTwoAndEveryBeatPushesBackHalfAUnit) {
  card_b_clock = 0.0f;
  card_push = 0.0f;
  card_approach = -3.0f;
  beat_pending = 1;  // raised while card_flyin_a ran; the init must not clear it
  card_flyin_b_init();
  EXPECT_EQ(clear_colour(), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
  load_eye_space_projection();

  struct BFrame {
    float dt;
    int beats;  // raised just before the frame
    float clock, push, approach;
  };
  std::vector<BFrame> frames = {
      {0.25f, 0, 0.25f, 0.5f, 0.1f},  // the pending beat: z = 0.4 dt - 3.5
      {0.25f, 2, 0.5f, 1.0f, 0.2f},   // two beats between frames push once
      {0.0f, 1, 0.5f, 1.5f, 0.2f},    // a frame time of 0 moves nothing but still takes the beat
  };
  for (int quarter = 3; quarter <= 20; ++quarter) frames.push_back({0.25f, 0, 0.25f * quarter, 1.5f, 0.1f * quarter});
  frames.push_back({0.25f, 0, 5.25f, 1.5f, 2.1f});  // 2.0 still follows the clock; 2.1 is the first above 2
  frames.push_back({0.25f, 0, 5.5f, 1.5f, 2.1f});   // held from here on
  frames.push_back({1.0f, 1, 6.5f, 2.0f, 2.1f});

  for (size_t i = 0; i < frames.size(); ++i) {
    const BFrame& want = frames[i];
    SCOPED_TRACE(i);
    for (int b = 0; b < want.beats; ++b) beat_pending = 1;
    const auto polygons = capture_polygons([&] { card_flyin_b_render(want.dt); });
    EXPECT_EQ(beat_pending.load(), 0);
    EXPECT_EQ(card_b_clock, want.clock);
    EXPECT_EQ(card_push, want.push);
    EXPECT_NEAR(card_approach, want.approach, 1e-6);
    const double z = static_cast<double>(card_approach) - 3.0 - card_push;
    expect_quad(with_colour(polygons, 0, 0, 0, 0.5f), -0.48, -0.52, z);
    expect_quad(with_colour(polygons, 1, 1, 1, 1), -0.5, -0.5, z);
  }
}

TEST_F(CardFlyin, CApproachesAtPoint45PerSecondAndLeavesTheBeat) {
  card_c_clock = 0.0f;
  beat_pending = 1;
  card_flyin_c_init();
  EXPECT_EQ(clear_colour(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
  load_eye_space_projection();
  for (float dt : {0.5f, 0.5f, 2.0f}) {
    const auto polygons = capture_polygons([&] { card_flyin_c_render(dt); });
    expect_quad(with_colour(polygons, 1, 1, 1, 1), -0.5, -0.5, card_c_clock * 0.45 - 4.0);
    expect_quad(with_colour(polygons, 0, 0, 0, 0.5f), -0.48, -0.52, card_c_clock * 0.45 - 4.0);
  }
  EXPECT_EQ(card_c_clock, 3.0f);
  EXPECT_EQ(beat_pending.load(), 1);
  beat_pending = 0;
}

}  // namespace
