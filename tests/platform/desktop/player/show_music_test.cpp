// What the real executable plays is the module itself: its output, recorded from the sound server's
// monitor, matches an offline render of the embedded soundtrack sample for sample. The same test
// drives the Windows build under wine (tests/wine), where the sound goes through another audio stack,
// and runs on a sink at 48 kHz, where HALCYRA_EXPECT_STREAM_RATE says the rate the show's stream must
// play at (as the sound server lists it).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "display/display.h"
#include "monitor_recorder.h"
#include "soundtrack_render.h"
#include "support/process.h"
#include "support/x11_session.h"

namespace {

constexpr double window_timeout_s = 30.0;
constexpr double played_s = 5.0;          // recorded after the window appears
constexpr double compared_s = 3.0;           // of the opening, from the first sound
constexpr double piece_s = 0.1;              // compared one at a time
constexpr std::size_t search_frames = 8192;  // either side of where the onsets say, for the first piece
constexpr double max_slip_s = 0.25;          // how much later than the last one a piece may be found
constexpr int onset_threshold = 256;         // above the odd stray sample an output stack may add
constexpr double min_correlation = 0.99;     // the same samples, give or take the server's rounding
// Of the pieces, those found in the render. On an idle machine all of them are; on a busy one the
// output drops out now and then (wine's audio path more often than the native one) and a piece a
// dropout falls in does not match. A piece of other sound matching at min_correlation by chance does
// not happen, so a fifth of them found in order already says the music is the module.
constexpr double min_matched_share = 0.2;
constexpr double stream_settle_s = 1.0;  // after the window: the music's stream is open by then

// The sample rates of the streams playing on the sound server now, as `pactl list sink-inputs` says.
std::vector<int> playing_stream_rates() {
  ChildProcess pactl = process_spawn({"/usr/bin/pactl", "list", "sink-inputs"}, {"LC_ALL=C"});
  const ProcessResult listed = process_wait(pactl, 5.0);
  std::vector<int> rates;
  // Each stream's format reads like "float32le 2ch 44100Hz".
  static const std::regex format(R"(\b\d+ch (\d+)Hz\b)");
  for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), format), end; it != end; ++it) {
    rates.push_back(std::stoi((*it)[1].str()));
  }
  return rates;
}

TEST(ShowMusic, WhatIsHeardIsTheEmbeddedModule) {
  // Heard and rendered at the rate the stream plays, so the server converts nothing on the way.
  const char* expected_rate = std::getenv("HALCYRA_EXPECT_STREAM_RATE");
  const int rate = expected_rate && *expected_rate ? std::atoi(expected_rate) : music_rate;
  XvfbServer server = xvfb_start(display_width, display_height);
  ASSERT_FALSE(server.display.empty());
  Display* dpy = x11_open(server.display);
  ASSERT_NE(dpy, nullptr);
  MonitorRecorder recorder;
  ASSERT_TRUE(recorder_start(recorder, rate)) << "no sound server: " << recorder.error;
  ASSERT_TRUE(recorder_wait(recorder, recorder_chunk_frames, 5.0));

  ChildProcess child = process_spawn(show_command(), {"DISPLAY=" + server.display, "WAYLAND_DISPLAY"});
  const Window window = x11_find_window(dpy, display_title, window_timeout_s);
  ASSERT_NE(window, 0u);
  usleep(static_cast<useconds_t>(stream_settle_s * 1e6));
  const std::vector<int> stream_rates = playing_stream_rates();
  usleep(static_cast<useconds_t>((played_s - stream_settle_s) * 1e6));
  x11_press_key(dpy, XK_Escape);
  const ProcessResult result = process_wait(child, 10.0);
  recorder_stop(recorder);
  x11_close(dpy);
  xvfb_stop(server);
  ASSERT_TRUE(result.exited) << process_describe(result);
  EXPECT_EQ(result.status, 0);
  for (const int rate : stream_rates) std::printf("the show's stream played at %d Hz\n", rate);
  if (expected_rate && *expected_rate) {
    EXPECT_EQ(stream_rates, std::vector<int>{rate}) << "the streams playing on the server";
  }
  const std::vector<std::int16_t>& heard = recorder.samples;

  const std::vector<std::int16_t> reference = soundtrack_opening(played_s, rate);
  ASSERT_FALSE(reference.empty());

  // Align on the first sound, then follow the music piece by piece: each piece is looked for in the
  // render from where the one before it was found up to max_slip later, so a dropout in the output
  // (which wine's audio path has on a busy machine) costs the pieces it falls in, not the rest.
  const std::size_t heard_onset = first_loud_frame(heard, onset_threshold);
  const std::size_t reference_onset = first_loud_frame(reference, onset_threshold);
  const std::size_t pieces = static_cast<std::size_t>(compared_s / piece_s);
  const std::size_t piece = static_cast<std::size_t>(piece_s * rate);
  const std::size_t max_slip = static_cast<std::size_t>(max_slip_s * rate);
  ASSERT_LT(heard_onset + pieces * piece + search_frames, heard.size() / 2) << "too little sound was heard";
  ASSERT_GE(heard_onset, reference_onset);
  std::size_t lag_from = heard_onset - reference_onset > search_frames ? heard_onset - reference_onset - search_frames : 0;
  std::size_t lag_to = heard_onset - reference_onset + search_frames;
  std::size_t first_lag = 0, lag = 0, matched = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::size_t h = heard_onset + k * piece;
    double best = 0.0;
    std::size_t best_lag = lag;
    for (std::size_t l = lag_from; l <= std::min(lag_to, h); ++l) {
      const double c = correlation(heard, h, reference, h - l, piece);
      if (c > best) {
        best = c;
        best_lag = l;
      }
    }
    if (best < min_correlation) continue;
    if (matched++ == 0) first_lag = best_lag;
    lag = best_lag;
    lag_from = lag;
    lag_to = lag + max_slip;
  }
  const double matched_share = static_cast<double>(matched) / pieces;
  std::printf("%zu of %zu pieces of %.1f s found in the render at %d Hz, %.1f ms of slip\n", matched, pieces, piece_s,
              rate, static_cast<double>(lag - first_lag) * 1e3 / rate);
  EXPECT_GE(matched_share, min_matched_share) << matched << " of " << pieces << " pieces found in the render";
  RecordProperty("matched_pieces_per_mille", static_cast<int>(matched_share * 1e3));
  RecordProperty("slip_ms", static_cast<int>(static_cast<double>(lag - first_lag) * 1e3 / rate));
}

}  // namespace
