// The programme's one table, read without a show running: each entry's scene kind and nominal start
// in playing order, the nominal length, and registration putting each kind's own callbacks in the
// timeline. None of these questions may disturb a timeline that is playing: the benchmarks and the
// test page ask them while the show runs.
#include "entries.h"
#include "programme.h"
#include "scenes/scenes.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Expected {
  const char* kind;
  double start;  // seconds: the sum of the durations before it
  SceneInit init;
  SceneRender render;
  SceneDeinit deinit;
};

#define KIND(name, start, scene) name, start, scene##_init, scene##_render, scene##_deinit
const Expected programme_expected[] = {
    {"boot", 0.0, boot_scene_init, boot_scene_render, boot_scene_deinit},
    {KIND("card_flyin_a", 0.01, card_flyin_a)},
    {KIND("card_flyin_b", 6.57, card_flyin_b)},
    {KIND("photo_scene", 13.13, photo_scene)},
    {KIND("flag_transition", 18.69, flag_transition)},
    {KIND("photo_scene", 19.69, photo_scene)},
    {KIND("flag_transition", 25.25, flag_transition)},
    {KIND("photo_scene", 26.25, photo_scene)},
    {KIND("flag_transition", 31.81, flag_transition)},
    {KIND("photo_scene", 32.81, photo_scene)},
    {KIND("flag_transition", 38.37, flag_transition)},
    {KIND("photo_scene", 39.37, photo_scene)},
    {KIND("flag_transition", 44.93, flag_transition)},
    {KIND("photo_scene", 45.93, photo_scene)},
    {KIND("flag_transition", 51.49, flag_transition)},
    {KIND("ring_scene_b", 52.49, ring_scene_b)},
    {KIND("flag_transition", 58.05, flag_transition)},
    {KIND("ring_scene_a", 59.05, ring_scene_a)},
    {KIND("flag_transition", 64.61, flag_transition)},
    {KIND("photo_scene", 65.61, photo_scene)},
    {KIND("flag_transition", 71.17, flag_transition)},
    {KIND("photo_scene", 72.17, photo_scene)},
    {KIND("flag_transition", 77.73, flag_transition)},
    {KIND("photo_scene", 78.73, photo_scene)},
    {KIND("flag_transition", 84.29, flag_transition)},
    {KIND("photo_scene", 85.29, photo_scene)},
    {KIND("flag_transition", 90.85, flag_transition)},
    {KIND("photo_scene", 91.85, photo_scene)},
    {KIND("flag_transition", 97.41, flag_transition)},
    {KIND("photo_scene", 98.41, photo_scene)},
    {KIND("flag_transition", 103.97, flag_transition)},
    {KIND("card_flyin_c", 104.97, card_flyin_c)},
    {KIND("flag_transition", 111.53, flag_transition)},
    {KIND("fade_scene", 112.53, fade_scene)},
    {"end", 114.53, end_scene_init, end_scene_render, end_scene_deinit},
};
#undef KIND
constexpr unsigned expected_count = sizeof programme_expected / sizeof programme_expected[0];
// The sums are of 32-bit durations, so each start is the table's to about a microsecond.
constexpr double start_tolerance = 1e-5;

// A timeline in the middle of a show that is not the programme's: what the questions must leave be.
void play_something_else() {
  timeline = Timeline{};
  timeline_add(nullptr, [](float) {}, nullptr, 1.0f);
  timeline_add(nullptr, [](float) {}, nullptr, 2.0f);
  timeline.current = 1;
  timeline.elapsed = 0.75f;
}

void expect_something_else_untouched() {
  EXPECT_EQ(timeline.count, 2u);
  EXPECT_EQ(timeline.current, 1u);
  EXPECT_EQ(timeline.elapsed, 0.75f);
  EXPECT_EQ(timeline.entries[1].duration, 2.0f);
}

TEST(ProgrammeTable, KindsAndNominalStartsWithoutTouchingTheTimeline) {
  play_something_else();
  ASSERT_EQ(programme_entry_count(), expected_count);
  for (unsigned i = 0; i < expected_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(programme_entry_kind(i)), programme_expected[i].kind);
    EXPECT_NEAR(programme_nominal_start(i), programme_expected[i].start, start_tolerance);
  }
  EXPECT_EQ(std::string(programme_entry_kind(expected_count)), "");
  // The end entry is never left, so its duration is no part of the running time.
  EXPECT_NEAR(programme_nominal_seconds(), 114.53, start_tolerance);
  expect_something_else_untouched();
}

TEST(ProgrammeTable, RegistrationPutsEachKindsCallbacksInTheTimeline) {
  timeline = Timeline{};
  timeline_reset();
  show_programme_register();
  ASSERT_EQ(timeline.count, expected_count);
  for (unsigned i = 0; i < expected_count; ++i) {
    SCOPED_TRACE(i);
    const SceneEntry& entry = timeline.entries[i];
    EXPECT_EQ(entry.init, programme_expected[i].init);
    EXPECT_EQ(entry.render, programme_expected[i].render);
    EXPECT_EQ(entry.deinit, programme_expected[i].deinit);
    if (i + 1 < expected_count) {
      EXPECT_NEAR(programme_nominal_start(i) + entry.duration, programme_expected[i + 1].start, start_tolerance);
    }
  }
}

}  // namespace
