// The sequencer's order of callbacks and its elapsed time, over the cases the programme relies on:
// one advance per tick, dropped overshoot, equality advancing, zero-length entries, the last entry held.
#include "timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Log shared by all the callbacks below. It outlives a test, so a test that reads it through
// joined() clears it first.
std::vector<std::string> calls;

void record(char kind, int index) {
  // Parentheses make a string of one character; braces would be read as a list of two, the first
  // with value 1.
  std::string call(1, kind);
  // One digit is appended, so index must lie in 0 to 9: record('d', 2) logs "d2".
  call += static_cast<char>('0' + index);
  calls.push_back(call);
}

// The index is a template argument, so each entry gets distinct functions without captures, and
// the log shows which entry was called.
template <int N> void init() { record('i', N); }
template <int N> void render(float) { record('r', N); }
template <int N> void deinit() { record('d', N); }

struct Case {
  const char* name;
  std::vector<float> durations;  // one entry per duration, callbacks numbered by index
  std::vector<float> ticks;
  std::string expected;  // callbacks in order, space separated
  uint32_t current;      // after the ticks
  float elapsed;
};

// Turns a run-time index into the matching template instances. An index above 3 adds nothing, so a
// case can have at most four durations.
void add_entry(int index, float duration) {
  switch (index) {
    case 0: timeline_add(init<0>, render<0>, deinit<0>, duration); break;
    case 1: timeline_add(init<1>, render<1>, deinit<1>, duration); break;
    case 2: timeline_add(init<2>, render<2>, deinit<2>, duration); break;
    case 3: timeline_add(init<3>, render<3>, deinit<3>, duration); break;
  }
}

std::string joined() {
  std::string s;
  for (const std::string& c : calls) {
    if (!s.empty()) s += ' ';
    s += c;
  }
  return s;
}

TEST(Sequencer, CallbackOrderAndElapsed) {
  const Case cases[] = {
      {"first tick gets 0 and stays", {0.01f, 1.0f}, {0.0f}, "i0 r0", 0, 0.0f},
      {"entry 0 left when its time is reached; its deinit never runs", {0.5f, 1.0f}, {0.0f, 0.25f, 0.25f},
       "i0 r0 r0 i1 r1", 1, 0.0f},
      {"one huge dt advances exactly one entry and drops the overshoot", {0.01f, 1.0f, 1.0f, 1.0f}, {0.0f, 50.0f, 0.25f},
       "i0 r0 i1 r1 r1", 1, 0.25f},
      {"equality advances", {0.5f, 0.5f, 1.0f}, {0.25f, 0.25f, 0.25f, 0.25f},
       "i0 r0 i1 r1 r1 d1 i2 r2", 2, 0.0f},
      {"zero duration after entry 0 renders in exactly one tick", {0.01f, 0.0f, 1.0f}, {0.01f, 0.001f, 0.001f},
       "i0 i1 r1 d1 i2 r2 r2", 2, 0.001f},
      {"the last entry is never left nor deinitialised", {0.01f, 0.5f}, {0.01f, 5.0f, 5.0f},
       "i0 i1 r1 r1 r1", 1, 10.0f},
      {"a single entry renders every tick", {0.01f}, {1.0f, 1.0f}, "i0 r0 r0", 0, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // timeline_reset() keeps elapsed, so the whole object is replaced to stop one case's time
    // reaching the next.
    timeline = Timeline{};
    timeline_reset();
    for (size_t i = 0; i < c.durations.size(); ++i) add_entry(static_cast<int>(i), c.durations[i]);
    // Starting runs entry 0's init before any tick, which is why every expected string opens with
    // i0.
    timeline_start(0);
    for (float dt : c.ticks) timeline_tick(dt);
    EXPECT_EQ(joined(), c.expected);
    EXPECT_EQ(timeline.current, c.current);
    EXPECT_FLOAT_EQ(timeline.elapsed, c.elapsed);
  }
}

TEST(Sequencer, NullInitAndDeinitAreSkipped) {
  calls.clear();
  timeline = Timeline{};
  timeline_reset();
  timeline_add(nullptr, render<0>, nullptr, 0.01f);
  timeline_add(nullptr, render<1>, nullptr, 0.01f);
  timeline_add(nullptr, render<2>, nullptr, 0.01f);
  timeline_start(0);
  // The first tick already reaches entry 0's 0.01, so r0 is not logged; the second moves on to
  // entry 2, and the third holds it as the last.
  for (int i = 0; i < 3; ++i) timeline_tick(0.01f);
  EXPECT_EQ(joined(), "r1 r2 r2");
}

TEST(Sequencer, ResetKeepsEntriesAndElapsedButRestartsCounting) {
  timeline = Timeline{};
  timeline_add(init<0>, render<0>, deinit<0>, 1.0f);
  timeline.elapsed = 0.75f;
  timeline.current = 0;
  timeline_reset();
  EXPECT_EQ(timeline.count, 0u);
  EXPECT_EQ(timeline.current, 0u);
  EXPECT_FLOAT_EQ(timeline.elapsed, 0.75f);
  EXPECT_EQ(timeline.entries[0].render, render<0>);
}

TEST(Sequencer, StartRunsOldDeinitOnlyAwayFromEntryZero) {
  calls.clear();
  timeline = Timeline{};
  for (int i = 0; i < 3; ++i) add_entry(i, 1.0f);
  timeline_start(0);
  // No tick runs between the starts, so the log holds just inits and deinits.
  timeline_start(2);  // from entry 0: no deinit
  timeline_start(1);  // from entry 2: its deinit runs
  EXPECT_EQ(joined(), "i0 i2 d2 i1");
  EXPECT_EQ(timeline.elapsed, 0.0f);
}

TEST(Sequencer, OutOfRangeCallsAreRefused) {
  calls.clear();
  timeline = Timeline{};
  for (uint32_t i = 0; i < timeline_capacity + 3; ++i) timeline_add(nullptr, render<0>, nullptr, 1.0f);
  EXPECT_EQ(timeline.count, timeline_capacity);
  // The capacity is the first index past the full table, so current must stay at 0.
  timeline_start(timeline_capacity);
  EXPECT_EQ(timeline.current, 0u);
}

}  // namespace
