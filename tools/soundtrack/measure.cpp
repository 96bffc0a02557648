// halcyra-soundtrack-measure MOD: the figures the soundtrack is mixed by, from libopenmpt renders of
// the whole mix and of each channel alone: loudness by section and by order, each channel's level in
// the groove, the kick against everything else in 60-140 Hz at every kick, the pads' throb and the
// ending's decay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"

namespace {

constexpr int render_hz = 44100;  // the show's output rate
constexpr double kick_lo_hz = 60.0, kick_hi_hz = 140.0;
constexpr double kick_clear_db = 6.0;  // the kick's lead over everything else in its band
constexpr double low_lo_hz = 60.0, low_hi_hz = 250.0;
constexpr int kick_sample = 1, crash_kick_sample = 4;
constexpr int drums_channel = 0, pads_channel = 2, lead_channel = 3;
constexpr double envelope_window_s = 0.05;  // long against the notes' periods, short against a throb
constexpr double attack_skip_s = 0.25;
constexpr float silence = 0.001f;  // -60 dBFS
constexpr int ending_silent_row = 18;  // the last order is silent from this row on

const std::vector<std::pair<int, const char*>> sections = {
    {2, "intro"}, {3, "build-up"}, {1, "groove"}, {4, "variation"}, {5, "chorus"}, {0, "ending"}};

std::vector<std::pair<size_t, size_t>> spans_of_pattern(const SoundtrackRender& r, const std::vector<int>& orders, int pattern) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t o = 0; o < orders.size(); ++o)
    if (orders[o] == pattern) {
      const int first = static_cast<int>(o) * analysis_rows;
      // The ending is measured up to its silence, not over the empty rows after it.
      spans.push_back(rows_span(r, first, first + (o + 1 == orders.size() ? ending_silent_row : analysis_rows)));
    }
  return spans;
}

double db(double ratio) { return 10.0 * std::log10(ratio); }

// The deepest swing of a held sound's envelope (dB) between two played rows, its attack skipped.
double envelope_swing_db(const SoundtrackRender& r, int first_row, int end_row) {
  const size_t window = static_cast<size_t>(envelope_window_s * r.rate);
  const size_t from = r.row_start[first_row] + static_cast<size_t>(attack_skip_s * r.rate), to = r.row_start[end_row];
  double e_lo = 1e30, e_hi = 0.0;
  for (size_t at = from; at + window <= to; at += window / 2) {
    double e = 0.0;
    for (size_t i = at; i < at + window; ++i) e += 0.25 * (r.left[i] + r.right[i]) * (r.left[i] + r.right[i]);
    e_lo = std::min(e_lo, e), e_hi = std::max(e_hi, e);
  }
  return db(e_hi / std::max(1e-12, e_lo));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: halcyra-soundtrack-measure MOD\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> mod((std::istreambuf_iterator<char>(in)), {});
  try {
    const std::vector<int> orders = module_orders(mod);
    const SoundtrackRender mix = soundtrack_render(mod, render_hz);
    std::printf("whole piece: %.1f LUFS integrated, loudness range %.1f LU, true peak %.1f dBTP\n",
                loudness_lufs(mix, {{0, mix.left.size()}}), loudness_range_lu(mix), true_peak_dbtp(mix));

    std::printf("by section (LUFS):");
    for (const auto& [pattern, name] : sections)
      std::printf("  %s %.1f", name, loudness_lufs(mix, spans_of_pattern(mix, orders, pattern)));
    std::printf("\nby order (LUFS):");
    double lo = 1e9, hi = -1e9;
    for (size_t o = 0; o < orders.size(); ++o) {
      const int first = static_cast<int>(o) * analysis_rows;
      const double l = loudness_lufs(mix, {rows_span(mix, first, first + (o + 1 == orders.size() ? ending_silent_row : analysis_rows))});
      std::printf(" %.1f", l);
      if (o >= 2 && o + 1 < orders.size()) lo = std::min(lo, l), hi = std::max(hi, l);
    }
    std::printf("\n  orders 2-16 span %.1f dB\n", hi - lo);

    std::vector<SoundtrackRender> solo;
    for (int ch = 0; ch < analysis_channels; ++ch) solo.push_back(soundtrack_render(mod, render_hz, 1u << ch));
    const char* channel_names[] = {"drums", "bass", "pads/plucks", "lead"};
    for (const auto& [pattern, name] : sections) {
      if (pattern != 1 && pattern != 5) continue;
      std::printf("channels alone in the %s (LUFS):", name);
      for (int ch = 0; ch < analysis_channels; ++ch)
        std::printf("  %s %.1f", channel_names[ch], loudness_lufs(solo[ch], spans_of_pattern(solo[ch], orders, pattern)));
      std::printf("\n");
    }

    const auto groove = spans_of_pattern(mix, orders, 1);
    const std::vector<float> low = band_passed(mix, low_lo_hz, low_hi_hz);
    double low_e = 0.0, all_e = 0.0;
    for (const auto& [from, to] : groove) {
      low_e += energy_between(low, from, to);
      for (size_t i = from; i < to; ++i) all_e += 0.25 * (mix.left[i] + mix.right[i]) * (mix.left[i] + mix.right[i]);
    }
    std::printf("groove power in 60-250 Hz: %.0f %%\n", 100.0 * low_e / all_e);

    // Everything else is the mix without the drum channel: libopenmpt mixes linearly.
    const SoundtrackRender rest = soundtrack_render(mod, render_hz, 0xfu & ~(1u << drums_channel));
    const std::vector<float> kick_band = band_passed(solo[drums_channel], kick_lo_hz, kick_hi_hz);
    const std::vector<float> rest_band = band_passed(rest, kick_lo_hz, kick_hi_hz);
    std::vector<double> margins;
    std::string close_calls;
    for (int row : played_rows_striking(mod, drums_channel, {kick_sample, crash_kick_sample})) {
      const size_t from = rest.row_start[row], to = rest.row_start[row + 1];
      margins.push_back(db(energy_between(kick_band, from, to) / std::max(1e-12, energy_between(rest_band, from, to))));
      if (margins.back() < kick_clear_db) {
        char at[32];
        std::snprintf(at, sizeof at, " %d:%d", row / analysis_rows, row % analysis_rows);
        close_calls.append(at);
      }
    }
    std::sort(margins.begin(), margins.end());
    std::printf("kick over the rest in 60-140 Hz at %zu kicks: min %.1f dB, median %.1f dB, max %.1f dB\n", margins.size(),
                margins.front(), margins[margins.size() / 2], margins.back());
    if (!close_calls.empty()) std::printf("  under %.0f dB at order:row%s\n", kick_clear_db, close_calls.c_str());

    // Pads held through the build-up's bars, and the chorus's first long lead note (8 rows, rows 16-23).
    double pads_swing = 0.0, lead_swing = 0.0;
    for (size_t o = 0; o < orders.size(); ++o) {
      const int first = static_cast<int>(o) * analysis_rows;
      if (orders[o] == 3)
        for (int bar = 0; bar < 4; ++bar)
          pads_swing = std::max(pads_swing, envelope_swing_db(solo[pads_channel], first + bar * 16, first + bar * 16 + 16));
      if (orders[o] == 5) lead_swing = std::max(lead_swing, envelope_swing_db(solo[lead_channel], first + 16, first + 24));
    }
    std::printf("held sounds: pads (build-up) swing up to %.1f dB within a bar, the chorus's long lead note %.1f dB\n",
                pads_swing, lead_swing);

    const size_t ending = mix.row_start[(orders.size() - 1) * analysis_rows];
    size_t last_sound = ending;
    for (size_t i = ending; i < mix.left.size(); ++i)
      if (std::abs(mix.left[i]) > silence || std::abs(mix.right[i]) > silence) last_sound = i;
    const int end_row = static_cast<int>(orders.size() - 1) * analysis_rows;
    const double final_notes_lufs = loudness_lufs(mix, {rows_span(mix, end_row, end_row + 4)});
    double tail_peak = 0.0;
    for (size_t i = mix.row_start[end_row + ending_silent_row - 1]; i < mix.row_start[end_row + ending_silent_row]; ++i)
      tail_peak = std::max<double>(tail_peak, std::max(std::abs(mix.left[i]), std::abs(mix.right[i])));
    std::printf("ending: %.1f LUFS over its first four rows; last sound above -60 dBFS %.2f s in; peak in the row before the cut %.1f dBFS\n",
                final_notes_lufs, static_cast<double>(last_sound - ending) / render_hz, 20.0 * std::log10(std::max(1e-9, tail_peak)));
  } catch (const std::exception& e) {
    std::cerr << "halcyra-soundtrack-measure: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
