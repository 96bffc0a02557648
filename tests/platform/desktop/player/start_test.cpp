// music_started says true when the module's first row is heard, so the programme's time 0 is that
// moment, though the boot looks at its window every frame while it waits: measured on the real default
// output (under ./scripts/test, a PulseAudio null sink) from its monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "audio/music.h"
#include "monitor_recorder.h"
#include "player.h"
#include "soundtrack_render.h"

namespace {

constexpr double frame_seconds = 1.0 / 60.0;  // the goal: within one frame at 60 Hz
// The monitor hands over what the sink renders up to its latency (about 10 ms here) before the sink
// plays it, and a busy machine can wake the test late; so the median run must be within the frame
// and every run within two.
constexpr double worst_run_seconds = 2.0 / 60.0;
constexpr int runs = 3;
constexpr double played_seconds = 1.0;
constexpr int onset_threshold = 64;  // above the server's rounding, below the opening's first sound
constexpr double boot_look_s = 1.0 / 60.0;  // as the boot asks, looking at its window between

TEST(MusicStart, ReturnsWithinAFrameOfTheFirstRowBeingHeard) {
  const std::vector<std::int16_t> reference = soundtrack_opening(played_seconds);
  ASSERT_FALSE(reference.empty());
  const std::size_t reference_onset = first_loud_frame(reference, onset_threshold);
  ASSERT_LT(reference_onset, reference.size() / 2);

  // Each start comes a second after the recorder connected: a null sink left without clients renders
  // ahead by up to 2 s, and a stream started just after a client connects can then wait up to that
  // long before it is pulled (pactl shows the sink's latency counting down from 1.5 s).
  std::vector<double> offsets;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE(run);
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
    ASSERT_TRUE(recorder_wait(recorder, music_rate, 5.0));

    music_open_device();
    const double called = player_clock();
    music_start();
    while (!music_started(boot_look_s)) {}
    const double returned = player_clock();
    std::this_thread::sleep_for(std::chrono::duration<double>(played_seconds));
    music_stop();
    recorder_stop(recorder);
    ASSERT_EQ(recorder.error, "");

    const std::size_t heard_onset = first_loud_frame(recorder.samples, onset_threshold);
    ASSERT_LT(heard_onset, recorder.samples.size() / 2) << "nothing was heard";
    const double first_row_heard =
        recorder_time(recorder, heard_onset) - static_cast<double>(reference_onset) / music_rate;
    const double offset = first_row_heard - returned;
    std::printf("run %d: the start took %.0f ms; the first row was heard %+.1f ms after it returned\n", run,
                (returned - called) * 1e3, offset * 1e3);
    EXPECT_LE(std::fabs(offset), worst_run_seconds);
    EXPECT_LT(returned - called, 2.5) << "the start's wait is bounded";
    offsets.push_back(std::fabs(offset));
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_LE(offsets[runs / 2], frame_seconds);
  RecordProperty("median_offset_us", static_cast<int>(offsets[runs / 2] * 1e6));
}

}  // namespace
