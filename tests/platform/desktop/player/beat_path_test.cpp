// The beat path end to end on the real output: the audio thread stamps each E8x row with the moment
// it is heard, the notifier raises the flag then, in order, each mark once, and after player_free
// no sync call begins. A module with dense marks on every channel keeps it short. Also run under
// ThreadSanitizer by ./scripts/test.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/beat.h"
#include "audio/music.h"
#include "audio_fixture.h"
#include "player.h"

namespace {

constexpr std::size_t max_calls = 256;
// Seconds between the stamped and the decoded spacing of two marks in a row. Compared pairwise, as
// the device's reported latency may wander slowly (it does under ThreadSanitizer).
#ifdef HALCYRA_UNDER_WINE
// The Windows build under wine: wine reports the device's fill in steps of its 10 ms period, read by a
// callback that a busy machine may start a period late; its audio path falls behind now and then, so a
// row is heard later than the decoded spacing says (never sooner); and it does not pass the notifier's
// raised priority on to Linux. Seconds.
constexpr double stamp_tolerance = 0.02;
constexpr double dropout_allowance = 0.15;
constexpr double median_lag_limit = 0.02;
constexpr double worst_lag_limit = 0.15;
#else
constexpr double stamp_tolerance = 0.002;
constexpr double dropout_allowance = 0.0;
constexpr double median_lag_limit = 0.005;  // seconds after the stamped time
constexpr double worst_lag_limit = 0.02;    // a loaded test machine can be late now and then
#endif
constexpr double quiet_after_free = 0.3;    // seconds watched for a late call

struct SyncCall {
  PlayerMark mark;  // as the player passed it
  double raised;  // player_clock() just after the flag went up
};

// Written by the notifier thread; read by the test once the count says so.
SyncCall calls[max_calls];
std::atomic<std::size_t> call_count{0};

void record_sync(const PlayerMark& mark) {
  on_music_sync();
  const double raised = player_clock();
  const std::size_t n = call_count.load();
  if (n < max_calls) calls[n] = SyncCall{mark, raised};
  call_count.store(n + 1);
}

bool wait_for_calls(std::size_t n, double timeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (call_count.load() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Speed 2 at tempo 125: a row every 40 ms. Every third row marked, rotating channel and x; row 31
// marked on two channels. The order list plays the pattern twice.
std::vector<std::uint8_t> dense_marks_module() {
  std::vector<ModCell> cells = {{0, 0, 1, true, 0xF, 0x02}};
  for (int row = 0; row < 64; row += 3) cells.push_back({0, row, row / 3 % 4, row % 9 == 0, 0xE, 0x80 | (row % 16)});
  cells.push_back({0, 31, 0, false, 0xE, 0x8A});
  cells.push_back({0, 31, 2, false, 0xE, 0x8B});
  return mod_fixture(1, {0, 0}, cells);
}

TEST(BeatPath, MarksRaiseTheFlagWhenHeardInOrderOnceEachAndNotAfterFree) {
  const std::vector<std::uint8_t> mod = dense_marks_module();
  ModuleRender offline;
  ASSERT_TRUE(module_render_open(offline, mod.data(), mod.size()));
  const std::vector<HeardMark> expected = render_marks(offline, 64 * 2 * 882);  // the first order
  module_render_close(offline);
  ASSERT_EQ(expected.size(), 24u);

  EXPECT_FALSE(beat_take());
  ASSERT_TRUE(player_init(music_rate)) << "no default output";
  ASSERT_TRUE(player_load(mod.data(), mod.size()));
  ASSERT_TRUE(player_set_sync(record_sync));
  ASSERT_TRUE(player_play());
  ASSERT_TRUE(wait_for_calls(expected.size() + 4, 10.0)) << call_count.load() << " calls";
  const PlayerStats stats = player_stats();
  const std::string host_api = stats.host_api;
  player_stop();
  player_free();
  const std::size_t at_free = call_count.load();
  std::this_thread::sleep_for(std::chrono::duration<double>(quiet_after_free));
  EXPECT_EQ(call_count.load(), at_free) << "a sync call began after player_free";
  player_shutdown();
  EXPECT_TRUE(beat_take());
  EXPECT_FALSE(beat_take());

  std::vector<double> lags;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SyncCall& call = calls[i];
    EXPECT_EQ(call.mark.order, expected[i].order) << i;
    EXPECT_EQ(call.mark.row, expected[i].row) << i;
    EXPECT_EQ(call.mark.x, expected[i].x) << i;
    if (i > 0) {
      const double stamped = call.mark.due - calls[i - 1].mark.due;
      const double decoded = static_cast<double>(expected[i].frame - expected[i - 1].frame) / music_rate;
      EXPECT_GE(stamped, decoded - stamp_tolerance) << i;
      EXPECT_LE(stamped, decoded + stamp_tolerance + dropout_allowance) << i;
    }
    lags.push_back(call.raised - call.mark.due);
  }
  // The second pass repeats the pattern's marks.
  for (std::size_t i = expected.size(); i < std::min(at_free, max_calls); ++i) {
    EXPECT_EQ(calls[i].mark.order, 1);
    EXPECT_EQ(calls[i].mark.row, expected[i - expected.size()].row);
  }
  std::sort(lags.begin(), lags.end());
  RecordProperty("host_api", host_api);
  RecordProperty("median_lag_us", static_cast<int>(lags[lags.size() / 2] * 1e6));
  RecordProperty("worst_lag_us", static_cast<int>(lags.back() * 1e6));
  std::printf("beat lag through %s at %d Hz (stated latency %.1f ms): median %.2f ms, worst %.2f ms, %zu marks\n",
              host_api.c_str(), stats.rate, stats.output_latency * 1e3, lags[lags.size() / 2] * 1e3,
              lags.back() * 1e3, lags.size());
  // Where the run decides which sound system the stream must open on (the wine tests: WASAPI, or MME
  // once WASAPI is made unavailable) and at what rate (a sink at 48 kHz), the marks above came through
  // that stream.
  const char* expected_api = std::getenv("HALCYRA_EXPECT_HOST_API");
  if (expected_api && *expected_api) {
    EXPECT_EQ(host_api, expected_api);
  }
  const char* expected_rate = std::getenv("HALCYRA_EXPECT_RATE");
  if (expected_rate && *expected_rate) {
    EXPECT_EQ(stats.rate, std::atoi(expected_rate));
  }
  EXPECT_GE(lags.front(), 0.0) << "a flag went up before its row was heard";
  EXPECT_LE(lags[lags.size() / 2], median_lag_limit);
  EXPECT_LE(lags.back(), worst_lag_limit);
}

}  // namespace
