// Where the player places the beat marks, decoded offline with no device: the embedded module's
// 246 marks in one pass of its order list, the loop back to order 0 past the closing F00, and which
// commands count as a mark. Row times allow for two things libopenmpt does: the first tick runs at
// the default tempo 125 (ProTracker applies F92 from the second tick), and every tick is a whole
// number of samples (755 for 755.14 at tempo 146), which adds up to about 20 ms over a pass.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "audio_fixture.h"

namespace {

constexpr double ticks_per_row = 6.0;
constexpr double default_tempo = 125.0;
constexpr double show_tempo = 146.0;
constexpr double tick_seconds(double tempo) { return 2.5 / tempo; }
constexpr double first_tick_excess = tick_seconds(default_tempo) - tick_seconds(show_tempo);
constexpr double sample_seconds = 1.0 / music_rate;
constexpr double half_block_seconds = (render_block_frames / 2 + 1) * sample_seconds;
constexpr int rows_per_pattern = 64;
constexpr int rows_per_pass = 1152;

// The embedded module's marks: pattern -> rows holding E81, and its order list.
const std::map<int, std::vector<int>> soundtrack_marked_rows = [] {
  const std::vector<int> p1 = {4, 10, 12, 16, 20, 26, 28, 32, 36, 42, 44, 48, 52, 58, 60};
  std::vector<int> p4 = p1;
  p4.insert(p4.end(), {61, 62, 63});
  return std::map<int, std::vector<int>>{
      {0, {0, 2}}, {1, p1}, {2, {}}, {3, {60, 61, 62, 63}}, {4, p4},
      {5, {0, 2, 10, 13, 16, 22, 28, 29, 30, 31, 32, 36, 46, 48, 54, 56}}};
}();
const std::vector<int> soundtrack_orders = {2, 3, 1, 1, 4, 1, 1, 4, 5, 5, 1, 1, 4, 1, 1, 4, 5, 0};

std::vector<std::pair<int, int>> expected_pass() {
  std::vector<std::pair<int, int>> marks;
  for (int order = 0; order < static_cast<int>(soundtrack_orders.size()); ++order) {
    for (int row : soundtrack_marked_rows.at(soundtrack_orders[order])) marks.emplace_back(order, row);
  }
  return marks;
}

// Seconds from the start of playback to the row at `rows` rows, with the slack of whole-sample
// ticks: each tick may be up to one sample short or long of its exact length.
double nominal_row_seconds(int rows) {
  return rows * ticks_per_row * tick_seconds(show_tempo) + (rows > 0 ? first_tick_excess : 0.0);
}
double rounding_slack(int rows) { return rows * ticks_per_row * sample_seconds + half_block_seconds; }

double seconds_of(const HeardMark& mark) { return static_cast<double>(mark.frame) * sample_seconds; }

TEST(BeatSchedule, EmbeddedModuleMarksEachPassOnceAndLoopsPastTheClosingF00) {
  ModuleRender render;
  ASSERT_TRUE(module_render_open(render, soundtrack, soundtrack_len));
  // One full pass, then the second pass up to the end of order 1, where the marks start again.
  const auto frames = static_cast<std::size_t>(nominal_row_seconds(rows_per_pass + 2 * rows_per_pattern) * music_rate);
  const std::vector<HeardMark> heard = render_marks(render, frames);
  module_render_close(render);

  std::vector<std::pair<int, int>> expected = expected_pass();
  ASSERT_EQ(expected.size(), 246u);
  for (int row = 60; row < 64; ++row) expected.emplace_back(1, row);
  std::vector<std::pair<int, int>> positions;
  for (const HeardMark& mark : heard) positions.emplace_back(mark.order, mark.row);
  // Also says that nothing is marked at the wrap from order 17 back to order 0.
  EXPECT_EQ(positions, expected);
  ASSERT_EQ(heard.size(), expected.size());

  EXPECT_EQ(heard.front().order, 1);
  EXPECT_EQ(heard.front().row, 60);
  EXPECT_NEAR(seconds_of(heard.front()), 12.74, 0.01);
  double worst_drift = 0.0;
  for (std::size_t i = 0; i < 246; ++i) {
    const int rows = rows_per_pattern * heard[i].order + heard[i].row;
    const double drift = seconds_of(heard[i]) - nominal_row_seconds(rows);
    EXPECT_LE(std::abs(drift), rounding_slack(rows)) << "order " << heard[i].order << " row " << heard[i].row;
    EXPECT_EQ(heard[i].x, 1u);
    if (std::abs(drift) > std::abs(worst_drift)) worst_drift = drift;
  }
  RecordProperty("worst_drift_ms", static_cast<int>(std::lround(worst_drift * 1e3)));

  // The second pass begins a full 1152 rows after the first: F00 at order 17 row 19 neither ended
  // the pass early (44 rows, 4.5 s, shorter) nor stopped playback.
  const double pass = seconds_of(heard[246]) - seconds_of(heard[0]);
  EXPECT_NEAR(pass, rows_per_pass * ticks_per_row * tick_seconds(show_tempo), rounding_slack(rows_per_pass));
}

TEST(BeatSchedule, AnyE8xOnAnyChannelIsAMarkAndNothingElseIs) {
  const std::vector<ModCell> cells = {
      {0, 0, 0, true, 0xE, 0x81},                               // the module's own kind of mark
      {0, 1, 3, false, 0xE, 0x8F},                              // another x, another channel
      {0, 2, 1, false, 0xE, 0x80}, {0, 2, 2, false, 0xE, 0x85},  // two channels: two marks
      {0, 3, 0, false, 0xE, 0x91},                              // retrigger: not a mark
      {0, 4, 0, false, 0x8, 0x81},                              // 8xx panning: not a mark
      {0, 5, 1, false, 0xE, 0x08},                              // E0x filter with an 8: not a mark
      {0, 6, 2, false, 0xE, 0xB8},                              // fine volume slide: not a mark
      {0, 7, 3, false, 0xC, 0x08},                              // volume 8: not a mark
  };
  const std::vector<std::uint8_t> mod = mod_fixture(1, {0, 0}, cells);
  ModuleRender render;
  ASSERT_TRUE(module_render_open(render, mod.data(), mod.size()));
  // Two orders at tempo 125 (882 frames a tick), ending short of a third.
  const std::vector<HeardMark> heard = render_marks(render, 2 * 64 * 6 * 882 - 1000);
  module_render_close(render);

  struct Expected {
    int order, row;
    unsigned x;
  };
  // The order list plays the pattern twice: its marks are reported again.
  const Expected expected[] = {{0, 0, 1}, {0, 1, 15}, {0, 2, 0}, {0, 2, 5}, {1, 0, 1}, {1, 1, 15}, {1, 2, 0}, {1, 2, 5}};
  ASSERT_EQ(heard.size(), std::size(expected));
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].order, expected[i].order) << i;
    EXPECT_EQ(heard[i].row, expected[i].row) << i;
    EXPECT_EQ(heard[i].x, expected[i].x) << i;
  }
  EXPECT_EQ(heard[2].frame, heard[3].frame);
}

// The marks are sync points, not pans (a ProTracker on the Amiga ignores E8x); with E81, the only x
// the soundtrack uses, libopenmpt leaves the channel where it was. A library that started panning
// on it would slam the lead to the left from the first beat on.
TEST(BeatSchedule, E81LeavesTheSoundAlone) {
  std::vector<std::int16_t> plain, marked;
  for (auto* audio : {&plain, &marked}) {
    const int effect = audio == &marked ? 0xE : 0x0;
    const int param = audio == &marked ? 0x81 : 0x00;
    const std::vector<std::uint8_t> mod = mod_fixture(1, {0}, {{0, 0, 0, true, effect, param}});
    ModuleRender render;
    ASSERT_TRUE(module_render_open(render, mod.data(), mod.size()));
    render_marks(render, music_rate / 4, audio);
    module_render_close(render);
  }
  EXPECT_EQ(plain, marked);
}

TEST(BeatSchedule, ABadModuleIsRefusedQuietlyAndRendersSilence) {
  const std::vector<std::uint8_t> garbage(3000, 0x5a);
  ModuleRender render;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(module_render_open(render, garbage.data(), garbage.size()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<std::int16_t> audio;
  EXPECT_TRUE(render_marks(render, 1000, &audio).empty());
  EXPECT_EQ(audio, std::vector<std::int16_t>(2000, 0));
}

}  // namespace
