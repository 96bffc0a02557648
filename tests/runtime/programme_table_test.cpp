// The programme's one table, read without a show running: each entry's scene kind and nominal start
// in playing order, the nominal length, and registration putting each kind's own callbacks in the
// timeline. None of these questions may disturb a timeline that is playing: the benchmarks and the
// test page ask them while the show runs.
#include "entries.h"
#include "programme.h"
#include "scenes/scenes.h"
#include "support/programme_shape.h"
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
  ASSERT_EQ(programme_entry_count(), programme_shape_count);
  for (unsigned i = 0; i < programme_shape_count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::string(programme_entry_kind(i)), programme_shape[i].kind);
    EXPECT_NEAR(programme_nominal_start(i), programme_shape[i].start, start_tolerance);
  }
  EXPECT_EQ(std::string(programme_entry_kind(programme_shape_count)), "");
  // The end entry is never left, so its duration is no part of the running time.
  EXPECT_NEAR(programme_nominal_seconds(), programme_shape_seconds, start_tolerance);
  expect_something_else_untouched();
}

TEST(ProgrammeTable, RegistrationPutsEachKindsCallbacksInTheTimeline) {
  timeline = Timeline{};
  timeline_reset();
  show_programme_register();
  ASSERT_EQ(timeline.count, programme_shape_count);
  for (unsigned i = 0; i < programme_shape_count; ++i) {
    SCOPED_TRACE(i);
    const SceneEntry& entry = timeline.entries[i];
    EXPECT_EQ(entry.init, programme_shape[i].init);
    EXPECT_EQ(entry.render, programme_shape[i].render);
    EXPECT_EQ(entry.deinit, programme_shape[i].deinit);
    if (i + 1 < programme_shape_count) {
      EXPECT_NEAR(programme_nominal_start(i) + entry.duration, programme_shape[i + 1].start, start_tolerance);
    }
  }
}

}  // namespace
