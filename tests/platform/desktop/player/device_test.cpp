// The show's music on the real default output (under ./scripts/test, a PulseAudio null sink),
// recorded from the sink's monitor: what plays is the module, and music_stop silences it at once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/embedded.h"
#include "audio/beat.h"
#include "audio/module_render.h"
#include "audio/music.h"
#include "monitor_recorder.h"
#include "player.h"
#include "soundtrack_render.h"

namespace {

constexpr double played_seconds = 2.5;
constexpr double compared_seconds = 1.5;          // of the opening, after the first sound
constexpr std::size_t alignment_search_frames = 4096;  // either side of where the onsets say
constexpr double min_correlation = 0.99;          // the same samples, give or take the server's rounding
constexpr double stop_silence_seconds = 0.05;
constexpr double tail_seconds = 0.4;              // recorded after the stop

TEST(MusicOnTheDevice, PlaysTheModuleAndStopsAtOnce) {
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder_start(recorder)) << "no sound server: " << recorder.error;
  ASSERT_TRUE(recorder_wait(recorder, recorder_chunk_frames, 5.0));

  music_open_device();
  music_start();
  while (!music_started(1.0)) {}
  std::this_thread::sleep_for(std::chrono::duration<double>(played_seconds));
  const std::size_t frames_before_stop = recorder.frames.load();
  const double stop_called = player_clock();
  music_stop();
  const double stop_took = player_clock() - stop_called;
  ASSERT_TRUE(recorder_wait(recorder, frames_before_stop + static_cast<std::size_t>(tail_seconds * music_rate), 5.0));
  recorder_stop(recorder);
  ASSERT_EQ(recorder.error, "");
  const std::vector<std::int16_t>& heard = recorder.samples;

  const std::vector<std::int16_t> reference = soundtrack_opening(played_seconds);
  ASSERT_FALSE(reference.empty());

  // Align on the first sound, then let the correlation settle the exact offset.
  const std::size_t heard_onset = first_loud_frame(heard);
  const std::size_t reference_onset = first_loud_frame(reference);
  ASSERT_LT(heard_onset, frames_before_stop) << "nothing was heard before the stop";
  ASSERT_GE(heard_onset, reference_onset);
  const std::size_t compared = static_cast<std::size_t>(compared_seconds * music_rate);
  const std::size_t guess = heard_onset - reference_onset;
  double best = 0.0;
  std::size_t best_offset = guess;
  for (std::size_t offset = guess > alignment_search_frames ? guess - alignment_search_frames : 0;
       offset <= guess + alignment_search_frames; ++offset) {
    const double c = correlation(heard, offset + reference_onset, reference, reference_onset, compared);
    if (c > best) {
      best = c;
      best_offset = offset;
    }
  }
  EXPECT_GE(best, min_correlation) << "at offset " << best_offset;
  RecordProperty("correlation_per_mille", static_cast<int>(best * 1e3));

  // Playing right up to the stop, and silent from at most 50 ms after it. Frames recorded after the
  // stop include what was already on its way to the recorder, so this errs on the strict side.
  const std::size_t just_before = frames_before_stop - recorder_chunk_frames;
  EXPECT_LT(first_loud_frame(std::vector<std::int16_t>(heard.begin() + 2 * just_before,
                                                        heard.begin() + 2 * frames_before_stop)),
            recorder_chunk_frames);
  const std::size_t last_sound = last_loud_frame(heard);
  const double sound_after_stop =
      last_sound > frames_before_stop ? static_cast<double>(last_sound - frames_before_stop) / music_rate : 0.0;
  EXPECT_LE(sound_after_stop, stop_silence_seconds);
  RecordProperty("sound_after_stop_ms", static_cast<int>(sound_after_stop * 1e3));
  RecordProperty("music_stop_ms", static_cast<int>(stop_took * 1e3));

  // The first mark is 12.7 s in: nothing has raised the flag.
  EXPECT_FALSE(beat_take());
}

}  // namespace
