// halcyra-soundtrack-measure MOD: the figures the soundtrack is mixed by, from libopenmpt renders of
// the whole mix and of each channel alone: loudness by section, by order and bar by bar where a
// section must move, and the steps between sections; each channel's level in the groove and the
// chorus, the chorus's lead over its bass and its share of 500 Hz-2 kHz; the kick against everything
// else in 60-140 Hz and its punch at every kick, and the kicks the next hit cuts short; how long the
// bass sounds in the groove, the pads' throb, the ending's decay and ring, the lead against the pads'
// thirds, how much of the piece is new material, how the second half differs from the first and the
// last chorus from the one before; and what a second player, xmp, makes of the same module.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis.h"

namespace {

constexpr int render_hz = 44100;  // the show's output rate
constexpr double kick_lo_hz = 60.0, kick_hi_hz = 140.0;
constexpr double kick_clear_db = 8.0;         // the kick's lead over everything else in its band
constexpr double chorus_kick_clear_db = 10.0;  // and in the chorus, where the bass is heaviest
constexpr double punch_lo_hz = 50.0, punch_hi_hz = 150.0;
constexpr double punch_window_s = 0.055;  // the kick's rise: this long after it against this long before
constexpr double punch_db = 6.0;
constexpr double low_lo_hz = 60.0, low_hi_hz = 250.0;
constexpr int kick_sample = 1, crash_kick_sample = 4;
constexpr int drums_channel = 0, pads_channel = 2, lead_channel = 3;
constexpr double envelope_window_s = 0.05;  // long against the notes' periods, short against a throb
constexpr double attack_skip_s = 0.25;
constexpr int pads_held_rows = 14;  // of each build-up bar: the last bar's pads fade out over its last two rows
constexpr float silence = 0.001f;  // -60 dBFS
constexpr int ending_silent_row = 26;  // the last order is silent from this row on
constexpr int bass_channel = 1;
constexpr int intro_pattern = 2, groove_pattern = 1, build_up_pattern = 3, chorus_pattern = 5;
constexpr double mid_lo_hz = 500.0, mid_hi_hz = 2000.0;  // where the lead fights the pads and the snare
constexpr double murk_hz = 250.0;
constexpr double bass_window_s = 0.01;
constexpr double bass_sounding_db = 30.0;  // a bass window is sounding within this of the bass's median
// Two bars are the same material when both their chroma and their row onsets correlate above these.
constexpr double same_chroma = 0.98, same_onsets = 0.9;
constexpr int bars_heard = 17 * 4 + 1;  // every order's bars, and the ending's first
// Sample numbers by role, for the lead against the pads' thirds.
const std::vector<int> lead_samples = {8, 9};
constexpr int pad_minor_sample = 6, pad_major_sample = 7;
// The two halves whose leads must differ: orders 2-7 and 10-15.
constexpr int first_half_order = 2, second_half_order = 10, half_orders = 6;
constexpr double band_floor = 0.01;  // octave bands this far under the loudest one are not compared
constexpr int compared_orders = 3;   // orders 10-12 against 2-4, channel by channel
// The ending's ring: its rows 12-16, then rows 16-19, across the cut to silence at row 18.
constexpr int ring_first_row = 12, ring_late_row = 16, ring_end_row = 19;
// The goals of the fifth pass: arrivals keep the middle band, the last chorus lifts, the chord rings.
constexpr double body_lo_hz = 250.0, body_hi_hz = 1000.0;
constexpr int chorus_first_order = 8, chorus_repeat_order = 9, last_chorus_order = 16;
constexpr double audible_lufs = -40.0;  // a channel's bar under this, alone, is not heard
constexpr int pitch_class_a = 9, pitch_class_c = 0;
constexpr int chord_first_row = 4, chord_last_row = 16;  // of the ending: the chord ringing on its own
constexpr double fade_floor_dbfs = -45.0, fade_reach_dbfs = -40.0;
// The second player: xmp in its ProTracker 1/2 mode, the same rate, Amiga hard panning as libopenmpt's.
constexpr const char* xmp_command = "xmp --norc -q -d wav -f 44100 -e protracker -P 100";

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

// " order:row", an item of a list.
std::string order_row(int played_row) {
  char text[24];
  std::snprintf(text, sizeof text, " %d:%d", played_row / analysis_rows, played_row % analysis_rows);
  return text;
}

// Orders that play the chorus, and the kicks that belong to it: its own and the downbeat after it.
bool in_chorus(const std::vector<int>& orders, int played_row) {
  const int o = played_row / analysis_rows;
  return orders[o] == chorus_pattern || (played_row % analysis_rows == 0 && o > 0 && orders[o - 1] == chorus_pattern);
}

// A 16-bit PCM WAV file as a render; no row starts.
std::optional<SoundtrackRender> read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
  const auto u32 = [&](size_t at) { return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF") return std::nullopt;
  SoundtrackRender r;
  int channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string id(b.begin() + at, b.begin() + at + 4);
    const size_t size = std::min<size_t>(u32(at + 4), b.size() - at - 8);
    if (id == "fmt ") channels = b[at + 10], r.rate = static_cast<int>(u32(at + 12)), bits = b[at + 22];
    if (id == "data" && channels == 2 && bits == 16)
      for (size_t i = at + 8; i + 4 <= at + 8 + size; i += 4) {
        r.left.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8) / 32768.0f);
        r.right.push_back(static_cast<int16_t>(b[i + 2] | b[i + 3] << 8) / 32768.0f);
      }
    at += 8 + size + (size & 1);
  }
  if (r.left.empty()) return std::nullopt;
  return r;
}

// The module rendered by xmp, channels in `solo` only (0-based; empty for all); nullopt without xmp.
std::optional<SoundtrackRender> xmp_render(const std::string& mod_path, const std::string& solo) {
  const std::string wav = (std::filesystem::temp_directory_path() / ("halcyra-measure-" + std::to_string(::getpid()) + ".wav")).string();
  const auto quoted = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  const std::string command = std::string(xmp_command) + (solo.empty() ? "" : " -S " + solo) + " -o " + quoted(wav) + " " +
                              quoted(mod_path) + " >/dev/null 2>&1";
  std::optional<SoundtrackRender> r;
  if (std::system(command.c_str()) == 0) r = read_wav(wav);
  std::filesystem::remove(wav);
  return r;
}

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

double bar_lufs(const SoundtrackRender& r, const std::vector<int>& orders, int pattern, int bar) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t o = 0; o < orders.size(); ++o)
    if (orders[o] == pattern) {
      const int first = static_cast<int>(o) * analysis_rows + bar * analysis_rows_per_bar;
      spans.push_back(rows_span(r, first, first + analysis_rows_per_bar));
    }
  return loudness_lufs(r, spans);
}

// Greedy clusters of bars by sound: each bar joins the first cluster whose first bar it matches.
void print_distinct_bars(const SoundtrackRender& mix) {
  const std::vector<BarPrint> prints = bar_prints(mix, bars_heard);
  const auto same = [&](int a, int b) {
    return correlation(prints[a].chroma.data(), prints[b].chroma.data(), 12) > same_chroma &&
           correlation(prints[a].onsets.data(), prints[b].onsets.data(), analysis_rows_per_bar) > same_onsets;
  };
  std::vector<int> heads;
  std::string labels;
  for (int bar = 0; bar < bars_heard; ++bar) {
    size_t cluster = 0;
    while (cluster < heads.size() && !same(heads[cluster], bar)) ++cluster;
    if (cluster == heads.size()) heads.push_back(bar);
    char label[8];
    std::snprintf(label, sizeof label, "%s%zu", bar % 4 ? " " : " | ", cluster + 1);
    labels.append(label);
  }
  int twinned = 0;
  for (int a = 0; a < bars_heard; ++a)
    for (int b = 0; b < bars_heard; ++b)
      if (a != b && same(a, b)) {
        ++twinned;
        break;
      }
  std::printf("distinct bars: %zu of %d (%.0f %% of bars have a near-identical twin)\n  bar by bar, by cluster:%s\n", heads.size(),
              bars_heard, 100.0 * twinned / bars_heard, labels.c_str());
}

// Every lead note struck against the pad chord sounding on another channel, or every chord struck
// under a sounding lead note: how far the lead is from the chord's third when it plays that pitch class.
void print_third_mistuning(const std::vector<uint8_t>& mod, const std::vector<int>& orders) {
  const auto is_lead = [](int s) { return std::find(lead_samples.begin(), lead_samples.end(), s) != lead_samples.end(); };
  std::map<int, ModuleSample> samples;
  std::map<int, double> cycles_per_byte;  // lead: fundamental; pad: its third (the tenth over the root)
  for (int s : lead_samples) {
    samples[s] = module_sample(mod, s);
    if (samples[s].loop_length) cycles_per_byte[s] = loop_partial_cycles(samples[s], 1, samples[s].loop_length / 8) / double(samples[s].loop_length);
  }
  for (int s : {pad_minor_sample, pad_major_sample}) {
    const ModuleSample pad = module_sample(mod, s);
    const int root = loop_partial_cycles(pad, 1, pad.loop_length / 16);
    cycles_per_byte[s] = loop_partial_cycles(pad, root * 9 / 4, root * 8 / 3) / double(pad.loop_length);
  }
  struct Voice {
    int sample = 0, period = 0;
  };
  std::array<Voice, analysis_channels> voice{};
  double worst = 0.0;
  int pairs = 0;
  std::string worst_at;
  for (size_t o = 0; o < orders.size(); ++o)
    for (int row = 0; row < analysis_rows; ++row) {
      std::array<bool, analysis_channels> struck{};
      for (int ch = 0; ch < analysis_channels; ++ch) {
        const ModuleCell c = module_cell(mod, orders[o], row, ch);
        if (c.sample) voice[ch].sample = c.sample;
        if (c.period) voice[ch].period = c.period, struck[ch] = true;  // a slide's target counts as reached
      }
      for (int a = 0; a < analysis_channels; ++a)
        for (int b = 0; b < analysis_channels; ++b) {
          const Voice lead = voice[a], pad = voice[b];
          if (!(struck[a] || struck[b]) || !is_lead(lead.sample) || !cycles_per_byte.count(lead.sample)) continue;
          if (pad.sample != pad_minor_sample && pad.sample != pad_major_sample) continue;
          if (!lead.period || !pad.period) continue;
          const double lead_hz = analysis_paula_hz / lead.period * cycles_per_byte[lead.sample];
          const double third_hz = analysis_paula_hz / pad.period * cycles_per_byte[pad.sample];
          double cents = std::fmod(1200.0 * std::log2(lead_hz / third_hz), 1200.0);
          if (cents > 600.0) cents -= 1200.0;
          if (cents < -600.0) cents += 1200.0;
          if (std::abs(cents) > 50.0) continue;
          ++pairs;
          if (std::abs(cents) > std::abs(worst)) {
            worst = cents;
            char at[48];
            std::snprintf(at, sizeof at, "order %zu row %d", o, row);
            worst_at = at;
          }
        }
    }
  std::printf("lead on the pads' thirds: %d strikes, worst %+.2f cents (%s)\n", pairs, worst, worst_at.c_str());
}

// Orders 10-15 against orders 2-7 bar by bar by notes, and how many bars are distinct by notes.
void print_new_notes(const std::vector<uint8_t>& mod) {
  const std::vector<BarNotes> notes = bar_notes(mod, bars_heard);
  int changed = 0;
  std::string which;
  for (int k = 0; k < half_orders * 4; ++k) {
    const int a = first_half_order * 4 + k, b = second_half_order * 4 + k;
    std::string channels;
    for (int ch = 0; ch < analysis_channels; ++ch)
      if (notes[a][ch] != notes[b][ch]) channels += std::to_string(ch + 1);
    if (channels.empty()) continue;
    ++changed;
    char label[32];
    std::snprintf(label, sizeof label, " %d.%d(ch%s)", b / 4, b % 4 + 1, channels.c_str());
    which += label;
  }
  std::vector<BarNotes> distinct;
  for (const BarNotes& bar : notes)
    if (std::find(distinct.begin(), distinct.end(), bar) == distinct.end()) distinct.push_back(bar);
  std::printf("new notes: %d of %d bars of orders %d-%d carry a line unlike the same bar of orders %d-%d (order.bar):%s\n", changed,
              half_orders * 4, second_half_order, second_half_order + half_orders - 1, first_half_order,
              first_half_order + half_orders - 1, which.c_str());
  std::printf("  distinct by notes: %zu of %d bars\n", distinct.size(), bars_heard);
}

// Bar k of an order as played rows.
std::pair<size_t, size_t> bar_span(const SoundtrackRender& r, int order, int bar) {
  const int first = order * analysis_rows + bar * analysis_rows_per_bar;
  return rows_span(r, first, first + analysis_rows_per_bar);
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
    const double whole_lufs = loudness_lufs(mix, {{0, mix.left.size()}});
    std::printf("whole piece: %.1f LUFS integrated, loudness range %.1f LU, true peak %.2f dBTP\n", whole_lufs,
                loudness_range_lu(mix), true_peak_dbtp(mix));

    std::map<int, double> section_lufs;
    std::printf("by section (LUFS):");
    for (const auto& [pattern, name] : sections) {
      section_lufs[pattern] = loudness_lufs(mix, spans_of_pattern(mix, orders, pattern));
      std::printf("  %s %.1f", name, section_lufs[pattern]);
    }
    std::printf("\nby order (LUFS):");
    double lo = 1e9, hi = -1e9;
    for (size_t o = 0; o < orders.size(); ++o) {
      const int first = static_cast<int>(o) * analysis_rows;
      const double l = loudness_lufs(mix, {rows_span(mix, first, first + (o + 1 == orders.size() ? ending_silent_row : analysis_rows))});
      std::printf(" %.1f", l);
      if (o >= 2 && o + 1 < orders.size()) lo = std::min(lo, l), hi = std::max(hi, l);
    }
    std::printf("\n  orders 2-16 span %.1f dB\n", hi - lo);
    std::vector<double> build_up_bars;
    std::printf("build-up bar by bar (LUFS):");
    for (int bar = 0; bar < 4; ++bar) {
      build_up_bars.push_back(bar_lufs(mix, orders, build_up_pattern, bar));
      std::printf(" %.1f", build_up_bars.back());
    }
    double groove_lo = 1e9, groove_hi = -1e9;
    int groove_peak = 0;
    std::printf("\ngroove bar by bar (LUFS):");
    for (int bar = 0; bar < 4; ++bar) {
      const double l = bar_lufs(mix, orders, groove_pattern, bar);
      std::printf(" %.1f", l);
      if (l > groove_hi) groove_hi = l, groove_peak = bar + 1;
      groove_lo = std::min(groove_lo, l);
    }
    std::printf("  spread %.1f LU, loudest bar %d\n", groove_hi - groove_lo, groove_peak);
    {
      const double groove = section_lufs[groove_pattern];
      bool rising = true;
      std::printf("dynamics: intro %.1f LU under the groove; build-up bars against the groove", groove - section_lufs[intro_pattern]);
      for (size_t bar = 0; bar < build_up_bars.size(); ++bar) {
        std::printf(" %+.1f", build_up_bars[bar] - groove);
        if (bar > 0 && build_up_bars[bar] <= build_up_bars[bar - 1]) rising = false;
      }
      std::printf(" LU (%s); intro to chorus %.1f LU, chorus over groove %+.1f LU\n", rising ? "rising every bar" : "not rising every bar",
                  section_lufs[chorus_pattern] - section_lufs[intro_pattern], section_lufs[chorus_pattern] - groove);
    }
    const auto chorus = spans_of_pattern(mix, orders, chorus_pattern);
    std::printf("chorus power below %.0f Hz: %.0f %%, in 500 Hz-2 kHz: %.0f %%\n", murk_hz, 100.0 * power_share(mix, chorus, 0.0, murk_hz),
                100.0 * power_share(mix, chorus, mid_lo_hz, mid_hi_hz));
    print_distinct_bars(mix);

    std::vector<SoundtrackRender> solo;
    for (int ch = 0; ch < analysis_channels; ++ch) solo.push_back(soundtrack_render(mod, render_hz, 1u << ch));
    const char* channel_names[] = {"drums", "bass", "pads/bell", "lead"};
    for (const auto& [pattern, name] : sections) {
      if (pattern != groove_pattern && pattern != chorus_pattern) continue;
      std::printf("channels alone in the %s (LUFS):", name);
      for (int ch = 0; ch < analysis_channels; ++ch)
        std::printf("  %s %.1f", channel_names[ch], loudness_lufs(solo[ch], spans_of_pattern(solo[ch], orders, pattern)));
      std::printf("\n");
    }
    std::printf("chorus lead over bass, each alone (LU):");
    for (size_t o = 0; o < orders.size(); ++o)
      if (orders[o] == chorus_pattern) {
        const auto span = [&](const SoundtrackRender& r) { return rows_span(r, o * analysis_rows, (o + 1) * analysis_rows); };
        const double lead = loudness_lufs(solo[lead_channel], {span(solo[lead_channel])});
        const double bass = loudness_lufs(solo[bass_channel], {span(solo[bass_channel])});
        std::printf("  order %zu %+.1f (lead %.1f, bass %.1f)", o, lead - bass, lead, bass);
      }
    std::printf("\n");

    const auto groove = spans_of_pattern(mix, orders, groove_pattern);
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
    const std::vector<float> punch_band = band_passed(mix, punch_lo_hz, punch_hi_hz);
    const size_t punch_window = static_cast<size_t>(punch_window_s * render_hz);
    std::vector<double> margins, chorus_margins, punches, chorus_punches;
    std::string close_calls, chorus_close_calls, flat_calls;
    for (int row : played_rows_striking(mod, drums_channel, {kick_sample, crash_kick_sample})) {
      const size_t from = rest.row_start[row], to = rest.row_start[row + 1];
      const double margin = db(energy_between(kick_band, from, to) / std::max(1e-12, energy_between(rest_band, from, to)));
      const double punch = band_rise_db(punch_band, mix.row_start[row], punch_window);
      margins.push_back(margin);
      punches.push_back(punch);
      if (margin < kick_clear_db) close_calls += order_row(row);
      if (!in_chorus(orders, row)) continue;
      chorus_margins.push_back(margin);
      chorus_punches.push_back(punch);
      if (margin < chorus_kick_clear_db) chorus_close_calls += order_row(row);
      if (punch < punch_db) flat_calls += order_row(row);
    }
    for (auto* v : {&margins, &chorus_margins, &punches, &chorus_punches}) std::sort(v->begin(), v->end());
    std::printf("kick over the rest in 60-140 Hz at %zu kicks: min %.1f dB, median %.1f dB, max %.1f dB\n", margins.size(),
                margins.front(), margins[margins.size() / 2], margins.back());
    if (!close_calls.empty()) std::printf("  under %.0f dB at order:row%s\n", kick_clear_db, close_calls.c_str());
    std::printf("kick punch (rise in %.0f-%.0f Hz over the %.0f ms before it) at all kicks: min %.1f dB, median %.1f dB\n", punch_lo_hz,
                punch_hi_hz, 1000.0 * punch_window_s, punches.front(), punches[punches.size() / 2]);
    std::printf("chorus kicks (%zu, with the downbeat after each chorus): clearance min %.1f dB, median %.1f dB; punch min %.1f dB, median %.1f dB\n",
                chorus_margins.size(), chorus_margins.front(), chorus_margins[chorus_margins.size() / 2], chorus_punches.front(),
                chorus_punches[chorus_punches.size() / 2]);
    if (!chorus_close_calls.empty()) std::printf("  clearance under %.0f dB at order:row%s\n", chorus_kick_clear_db, chorus_close_calls.c_str());
    if (!flat_calls.empty()) std::printf("  punch under %.0f dB at order:row%s\n", punch_db, flat_calls.c_str());
    {
      // A kick is choked when the drum channel strikes again on the very next row.
      const std::vector<int> kicks = played_rows_striking(mod, drums_channel, {kick_sample, crash_kick_sample});
      int choked = 0;
      for (int row : kicks) {
        const int next = row + 1;
        if (next < static_cast<int>(orders.size()) * analysis_rows &&
            module_cell(mod, orders[next / analysis_rows], next % analysis_rows, drums_channel).period != 0)
          ++choked;
      }
      std::printf("kicks choked by a hit on the next row: %d of %zu (%.0f %%)\n", choked, kicks.size(), 100.0 * choked / kicks.size());

      const SoundtrackRender& bass = solo[bass_channel];
      const size_t window = static_cast<size_t>(bass_window_s * render_hz);
      std::vector<double> levels;
      for (const auto& [from, to] : spans_of_pattern(bass, orders, groove_pattern))
        for (size_t at = from; at + window <= to; at += window) {
          double e = 0.0;
          for (size_t i = at; i < at + window; ++i) e += 0.25 * (bass.left[i] + bass.right[i]) * (bass.left[i] + bass.right[i]);
          levels.push_back(db(e / window + 1e-20));
        }
      std::vector<double> sorted = levels;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double median = sorted[sorted.size() / 2];
      const auto sounding = std::count_if(levels.begin(), levels.end(), [&](double l) { return l >= median - bass_sounding_db; });
      std::printf("bass sounding (within %.0f dB of its median) over %.0f %% of the groove\n", bass_sounding_db,
                  100.0 * sounding / levels.size());
    }

    // Pads held through the build-up's bars, and the chorus's first long lead note (8 rows, rows 16-23).
    double pads_swing = 0.0, lead_swing = 0.0;
    for (size_t o = 0; o < orders.size(); ++o) {
      const int first = static_cast<int>(o) * analysis_rows;
      if (orders[o] == build_up_pattern)
        for (int bar = 0; bar < 4; ++bar)
          pads_swing = std::max(pads_swing, envelope_swing_db(solo[pads_channel], first + bar * 16, first + bar * 16 + pads_held_rows));
      if (orders[o] == chorus_pattern) lead_swing = std::max(lead_swing, envelope_swing_db(solo[lead_channel], first + 16, first + 24));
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
    std::printf("  its ring: rows %d-%d %.1f dBFS RMS, rows %d-%d %.1f dBFS RMS\n", ring_first_row, ring_late_row,
                rms_dbfs(mix, mix.row_start[end_row + ring_first_row], mix.row_start[end_row + ring_late_row]), ring_late_row,
                ring_end_row, rms_dbfs(mix, mix.row_start[end_row + ring_late_row], mix.row_start[end_row + ring_end_row]));
    print_third_mistuning(mod, orders);

    // The lead alone, each order of the second half against the same order of the first, octave by octave.
    const SoundtrackRender& lead = solo[lead_channel];
    std::printf("second half's lead against the first's (largest octave-band difference, dB):");
    for (int k = 0; k < half_orders; ++k) {
      const int a = (first_half_order + k) * analysis_rows, b = (second_half_order + k) * analysis_rows;
      const auto first = octave_energies(lead, lead.row_start[a], lead.row_start[a + analysis_rows]);
      const auto second = octave_energies(lead, lead.row_start[b], lead.row_start[b + analysis_rows]);
      double most = 0.0, total = 0.0;
      for (int band = 0; band < analysis_octaves; ++band) total = std::max({total, first[band], second[band]});
      for (int band = 0; band < analysis_octaves; ++band)
        if (std::max(first[band], second[band]) >= band_floor * total)
          most = std::max(most, std::abs(db((second[band] + 1e-20) / (first[band] + 1e-20))));
      std::printf(" %d/%d %.1f", first_half_order + k, second_half_order + k, most);
    }
    const auto half = [&](int first) {
      return loudness_lufs(lead, {rows_span(lead, first * analysis_rows, (first + half_orders) * analysis_rows)});
    };
    std::printf("\n  the lead alone: first half %.1f LUFS, second half %.1f LUFS\n", half(first_half_order), half(second_half_order));
    std::printf("orders %d-%d against %d-%d, each channel alone (spectrogram correlation):", second_half_order,
                second_half_order + compared_orders - 1, first_half_order, first_half_order + compared_orders - 1);
    for (int ch = 0; ch < analysis_channels; ++ch)
      std::printf("  %s %.2f", channel_names[ch],
                  spectrogram_correlation(solo[ch], second_half_order * analysis_rows, solo[ch], first_half_order * analysis_rows,
                                          compared_orders * analysis_rows));
    std::printf("\n");
    {
      std::vector<int> choruses;
      for (size_t o = 0; o < orders.size(); ++o)
        if (orders[o] == chorus_pattern) choruses.push_back(static_cast<int>(o));
      const int last = choruses.back();
      std::printf("last chorus (order %d) against the others (spectrogram correlation of the mix):", last);
      for (size_t k = 0; k + 1 < choruses.size(); ++k)
        std::printf("  order %d %.2f", choruses[k],
                    spectrogram_correlation(mix, last * analysis_rows, mix, choruses[k] * analysis_rows, analysis_rows));
      std::printf("\n");
    }

    print_new_notes(mod);
    {
      const auto order_span = [&](const SoundtrackRender& r, int o) { return rows_span(r, o * analysis_rows, (o + 1) * analysis_rows); };
      const double first = loudness_lufs(mix, {order_span(mix, chorus_first_order)});
      const double last = loudness_lufs(mix, {order_span(mix, last_chorus_order)});
      std::printf("last chorus: order %d %.1f LUFS against order %d %.1f (%+.1f LU); channel 4 alone against order %d %.2f, order %d %.2f\n",
                  last_chorus_order, last, chorus_first_order, first, last - first, chorus_first_order,
                  spectrogram_correlation(solo[lead_channel], last_chorus_order * analysis_rows, solo[lead_channel],
                                          chorus_first_order * analysis_rows, analysis_rows),
                  chorus_repeat_order,
                  spectrogram_correlation(solo[lead_channel], last_chorus_order * analysis_rows, solo[lead_channel],
                                          chorus_repeat_order * analysis_rows, analysis_rows));
      std::printf("chorus bars against order %d's (LU):", chorus_first_order);
      for (int o : {chorus_repeat_order, last_chorus_order}) {
        std::printf("  order %d", o);
        for (int bar = 0; bar < 4; ++bar)
          std::printf(" %+.1f", loudness_lufs(mix, {bar_span(mix, o, bar)}) - loudness_lufs(mix, {bar_span(mix, chorus_first_order, bar)}));
      }
      const int build_up_order = static_cast<int>(std::find(orders.begin(), orders.end(), build_up_pattern) - orders.begin());
      std::printf("\ngroove's first bar against the build-up's last: %+.1f LU\n",
                  loudness_lufs(mix, {bar_span(mix, build_up_order + 1, 0)}) - loudness_lufs(mix, {bar_span(mix, build_up_order, 3)}));
      std::printf("power in %.0f Hz-%.0f kHz by order:", body_lo_hz, body_hi_hz / 1000.0);
      for (int o = chorus_first_order; o <= last_chorus_order; ++o)
        std::printf(" %d %.0f %%", o, 100.0 * power_share(mix, {order_span(mix, o)}, body_lo_hz, body_hi_hz));
      std::printf("\n");
      const SoundtrackRender& pads = solo[pads_channel];
      double quietest = 1e9;
      int heard = 0, bars = 0;
      std::string unheard;
      for (int o = build_up_order + 1; o + 1 < static_cast<int>(orders.size()); ++o)
        for (int bar = 0; bar < 4; ++bar, ++bars) {
          const double l = loudness_lufs(pads, {bar_span(pads, o, bar)});
          quietest = std::min(quietest, l);
          if (l >= audible_lufs) ++heard;
          else unheard += order_row(o * analysis_rows + bar * analysis_rows_per_bar);
        }
      std::printf("channel 3 heard (alone at least %.0f LUFS) in %d of %d bars from order %d on, quietest %.1f LUFS%s%s\n", audible_lufs, heard,
                  bars, build_up_order + 1, quietest, unheard.empty() ? "" : "; not heard in the bars at order:row", unheard.c_str());
      std::printf("downbeats: rise in %.0f-%.0f Hz at row 0 of each order over the %.0f ms before (dB):", punch_lo_hz, punch_hi_hz,
                  1000.0 * punch_window_s);
      double weakest = 1e9;
      for (int o = 1; o < static_cast<int>(orders.size()); ++o) {
        const double rise = band_rise_db(punch_band, mix.row_start[o * analysis_rows], punch_window);
        weakest = std::min(weakest, rise);
        std::printf(" %d %.1f", o, rise);
      }
      std::printf("; weakest %.1f\n", weakest);
      const auto chroma = pitch_class_power(mix, mix.row_start[end_row + chord_first_row], mix.row_start[end_row + chord_last_row]);
      const FadeFigures fade = fade_figures(mix, mix.row_start[end_row + chord_first_row], fade_floor_dbfs, fade_reach_dbfs);
      const double row_frames = static_cast<double>(mix.row_start[end_row + 1] - mix.row_start[end_row]);
      std::printf("final chord: over rows %d-%d its C %+.1f dB against its A; largest 50 ms drop before %.0f dBFS %.1f dB (row %.1f); %.0f dBFS reached at row %.1f\n",
                  chord_first_row, chord_last_row, db(chroma[pitch_class_c] / chroma[pitch_class_a]), fade_floor_dbfs, fade.largest_drop_db,
                  static_cast<double>(fade.drop_frame - mix.row_start[end_row]) / row_frames, fade_reach_dbfs,
                  fade.reach_frame == SIZE_MAX ? 99.0 : static_cast<double>(fade.reach_frame - mix.row_start[end_row]) / row_frames);
    }

    // The same module through xmp: the length and loudness it plays at, and each channel alone order by order.
    const std::optional<SoundtrackRender> other = xmp_render(argv[1], "");
    if (!other) {
      std::printf("second player: xmp not available, not compared\n");
      return 0;
    }
    const double other_lufs = loudness_lufs(*other, {{0, other->left.size()}});
    std::printf("second player (xmp, ProTracker mode): %.2f s against libopenmpt's %.2f s; %.1f LUFS against %.1f (%+.1f LU); true peak %.2f dBTP\n",
                static_cast<double>(other->left.size()) / other->rate, static_cast<double>(mix.left.size()) / mix.rate, other_lufs,
                whole_lufs, other_lufs - whole_lufs, true_peak_dbtp(*other));
    std::string second_half;
    std::printf("  each channel alone, xmp against libopenmpt (an order's largest loudness difference; its lowest spectrogram correlation):\n ");
    for (int ch = 0; ch < analysis_channels; ++ch) {
      std::optional<SoundtrackRender> theirs = xmp_render(argv[1], std::to_string(ch));
      if (!theirs) continue;
      // libopenmpt rounds each tick to whole frames and xmp does not: its rows drift later by the lengths' ratio.
      theirs->row_start = solo[ch].row_start;
      const double drift = static_cast<double>(theirs->left.size()) / static_cast<double>(solo[ch].left.size());
      for (size_t& at : theirs->row_start) at = std::min(theirs->left.size(), static_cast<size_t>(std::llround(static_cast<double>(at) * drift)));
      double worst_lu = 0.0, worst_corr = 1.0;
      int worst_lu_order = 0, worst_corr_order = 0;
      for (size_t o = 0; o + 1 < orders.size(); ++o) {
        const int first = static_cast<int>(o) * analysis_rows;
        const double ours_lufs = loudness_lufs(solo[ch], {rows_span(solo[ch], first, first + analysis_rows)});
        const double their_lufs = loudness_lufs(*theirs, {rows_span(*theirs, first, first + analysis_rows)});
        if (std::isfinite(ours_lufs) != std::isfinite(their_lufs) ||
            (std::isfinite(ours_lufs) && std::abs(their_lufs - ours_lufs) > std::abs(worst_lu)))
          worst_lu = std::isfinite(ours_lufs) && std::isfinite(their_lufs) ? their_lufs - ours_lufs : 99.0, worst_lu_order = static_cast<int>(o);
        const double c = spectrogram_correlation(*theirs, first, solo[ch], first, analysis_rows);
        if (std::isfinite(ours_lufs) && c < worst_corr) worst_corr = c, worst_corr_order = static_cast<int>(o);
      }
      std::printf(" %s %+.1f LU (order %d), %.2f (order %d);", channel_names[ch], worst_lu, worst_lu_order, worst_corr, worst_corr_order);
      // The second half's notes as xmp plays them: each order's level and each bar's pitch classes against libopenmpt's.
      const int end_bar = (second_half_order + half_orders) * 4;
      const std::vector<BarPrint> mine = bar_prints(solo[ch], end_bar), other_prints = bar_prints(*theirs, end_bar);
      double half_lu = 0.0, half_chroma = 1.0;
      for (int o = second_half_order; o < second_half_order + half_orders; ++o) {
        const int first = o * analysis_rows;
        const double a = loudness_lufs(solo[ch], {rows_span(solo[ch], first, first + analysis_rows)});
        const double b = loudness_lufs(*theirs, {rows_span(*theirs, first, first + analysis_rows)});
        if (std::isfinite(a) && std::isfinite(b) && std::abs(b - a) > std::abs(half_lu)) half_lu = b - a;
        for (int bar = o * 4; bar < o * 4 + 4; ++bar)
          half_chroma = std::min(half_chroma, correlation(mine[bar].chroma.data(), other_prints[bar].chroma.data(), 12));
      }
      char figures[64];
      std::snprintf(figures, sizeof figures, " %s %+.1f LU, chroma %.2f;", channel_names[ch], half_lu, half_chroma);
      second_half += figures;
    }
    std::printf("\n  orders %d-%d, xmp against libopenmpt, each channel alone (largest order loudness difference; lowest bar chroma correlation):%s\n",
                second_half_order, second_half_order + half_orders - 1, second_half.c_str());
  } catch (const std::exception& e) {
    std::cerr << "halcyra-soundtrack-measure: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
