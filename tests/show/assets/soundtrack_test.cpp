// The soundtrack module: the exact shape the show's timing depends on, beat marks exactly where the
// pictures jolt, and what libopenmpt (the show's player) makes of it: even rows, audible drum hits on
// the marks, sound in every order until the fade and silence after it, never full scale; and how it
// is mixed: loudness that rises section by section to the chorus and bar by bar through the build-up,
// a kick that owns its band and lands with a punch in the chorus, a chorus lead over its bass, a
// second half and a last chorus that sound new, and an ending that rings down.
#include <gtest/gtest.h>
#include <unistd.h>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analysis.h"
#include "support/process.h"

namespace {

constexpr size_t module_bytes = 71310;
constexpr size_t header_bytes = 1084;
constexpr int pattern_count = 6;
constexpr int rows = 64;
constexpr int channels = 4;
constexpr size_t pattern_bytes = rows * channels * 4;
constexpr size_t song_length_at = 950, restart_at = 951, orders_at = 952, tag_at = 1080;
constexpr int sample_slots = 31;
constexpr int used_slots = 10;
constexpr double row_seconds = 15.0 / 146.0;  // speed 6, tempo 146
constexpr int played_rows = 18 * rows;
const std::vector<int> order_list = {2, 3, 1, 1, 4, 1, 1, 4, 5, 5, 1, 1, 4, 1, 1, 4, 5, 0};
constexpr int ending_cut_row = 26;  // of the last order: silent from here, the pad faded out on the row before

// Where the beat marks stand, by pattern.
const std::vector<int> groove_marks = {4, 10, 12, 16, 20, 26, 28, 32, 36, 42, 44, 48, 52, 58, 60};
const std::map<int, std::vector<int>>& mark_table() {
  static const std::vector<int> fill = [] {
    std::vector<int> rows = groove_marks;
    rows.insert(rows.end(), {61, 62, 63});
    return rows;
  }();
  static const std::map<int, std::vector<int>> table = {{0, {0, 2}},
          {1, groove_marks},
          {2, {}},
          {3, {60, 61, 62, 63}},
          {4, fill},
          {5, {0, 2, 10, 13, 16, 22, 28, 29, 30, 31, 32, 36, 46, 48, 54, 56}}};
  return table;
}

struct Cell {
  int sample, period, command, param;
  bool empty() const { return sample == 0 && period == 0 && command == 0 && param == 0; }
  int effect() const { return command << 8 | param; }  // 0xXYZ
};

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<uint8_t>& module_file() {
  static const std::vector<uint8_t> bytes = read_file(std::string(HALCYRA_SOURCE_DIR) + "/show/assets/soundtrack.mod");
  return bytes;
}

Cell cell_at(const std::vector<uint8_t>& mod, int pattern, int row, int channel) {
  const uint8_t* c = mod.data() + header_bytes + pattern * pattern_bytes + (row * channels + channel) * 4;
  return {(c[0] & 0xf0) | (c[2] >> 4), (c[0] & 0x0f) << 8 | c[1], c[2] & 0x0f, c[3]};
}

int word_at(const std::vector<uint8_t>& mod, size_t at) { return mod[at] << 8 | mod[at + 1]; }

// "E8" for an extended command, "A" for a plain one: the granularity at which effects are allowed.
std::string effect_kind(const Cell& c) {
  const char* hex = "0123456789ABCDEF";
  std::string kind(1, hex[c.command]);
  if (c.command == 0xE) kind += hex[c.param >> 4];
  return kind;
}

// One render through libopenmpt, with the sample frame at which each row of the order list began.
struct Rendering {
  int rate = 0;
  std::vector<float> mono;                    // (left + right) / 2
  float peak = 0.0f;                          // largest |left| or |right|
  std::vector<size_t> row_start;              // by played row, 64 * order + row
  std::vector<std::pair<int, int>> sequence;  // (order, row) in the order they were played
};

Rendering render(int rate, bool channel_1_only) {
  const auto& bytes = module_file();
  openmpt::module_ext module(bytes.data(), bytes.size());
  if (channel_1_only) {
    auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
    for (int ch = 1; ch < channels; ++ch) interactive->set_channel_mute_status(ch, true);
  }
  Rendering r;
  r.rate = rate;
  r.row_start.assign(played_rows, SIZE_MAX);
  float left = 0.0f, right = 0.0f;
  std::pair<int, int> last{-1, -1};
  // One frame at a time, so a row's start is known to the frame; stops where the order list wraps.
  for (;;) {
    const std::pair<int, int> now{module.get_current_order(), module.get_current_row()};
    if (now != last) {
      if (!r.sequence.empty() && now.first < last.first) break;
      r.sequence.push_back(now);
      const int index = now.first * rows + now.second;
      if (index >= 0 && index < played_rows) r.row_start[index] = r.mono.size();
      last = now;
    }
    if (module.read(rate, 1, &left, &right) == 0) break;
    r.mono.push_back(0.5f * (left + right));
    r.peak = std::max({r.peak, std::abs(left), std::abs(right)});
  }
  return r;
}

const Rendering& show_rate_mix() {
  static const Rendering r = render(44100, false);
  return r;
}

// libopenmpt's render of the channels in mask (bit k for channel k+1), rendered once per test run.
const SoundtrackRender& rendered(unsigned mask) {
  static std::map<unsigned, SoundtrackRender> renders;
  auto found = renders.find(mask);
  if (found == renders.end()) found = renders.emplace(mask, soundtrack_render(module_file(), 44100, mask)).first;
  return found->second;
}

std::vector<int> orders_playing(int pattern) {
  std::vector<int> orders;
  for (size_t order = 0; order < order_list.size(); ++order)
    if (order_list[order] == pattern) orders.push_back(static_cast<int>(order));
  return orders;
}

// A kick of the chorus: one in an order that plays it, or the downbeat it hands to the next order.
bool chorus_kick(int played_row) {
  constexpr int chorus = 5;
  const int order = played_row / rows;
  return order_list[order] == chorus || (played_row % rows == 0 && order > 0 && order_list[order - 1] == chorus);
}

float peak_between(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

double rms_between(const std::vector<float>& x, size_t from, size_t to) {
  double e = 0.0;
  to = std::min(to, x.size());
  for (size_t i = from; i < to; ++i) e += static_cast<double>(x[i]) * x[i];
  return to > from ? std::sqrt(e / static_cast<double>(to - from)) : 0.0;
}

}  // namespace

TEST(SoundtrackShape, HeaderOrderListPatternsAndSamplesFillTheFileExactly) {
  const auto& mod = module_file();
  ASSERT_EQ(mod.size(), module_bytes);
  EXPECT_EQ(std::string(mod.begin() + tag_at, mod.begin() + tag_at + 4), "M.K.");
  EXPECT_EQ(mod[song_length_at], order_list.size());
  EXPECT_EQ(mod[restart_at], 127);
  std::vector<int> orders(mod.begin() + orders_at, mod.begin() + orders_at + 128);
  EXPECT_EQ(std::vector<int>(orders.begin(), orders.begin() + order_list.size()), order_list);
  // The file holds as many patterns as the highest entry of all 128 order slots names.
  EXPECT_EQ(*std::max_element(orders.begin(), orders.end()) + 1, pattern_count);

  size_t sample_bytes = 0, data_at = header_bytes + pattern_count * pattern_bytes;
  int used = 0;
  for (int slot = 0; slot < sample_slots; ++slot) {
    SCOPED_TRACE("sample slot " + std::to_string(slot + 1));
    const size_t at = 20 + 30 * slot;
    const int length = 2 * word_at(mod, at + 22);
    const int loop_start = 2 * word_at(mod, at + 26), loop_length = 2 * word_at(mod, at + 28);
    EXPECT_LE(mod[at + 25], 64) << "volume";
    if (length == 0) continue;
    ++used;
    EXPECT_EQ(mod[at + 24], 0) << "finetune";
    if (loop_length > 2) {
      ASSERT_LE(loop_start + loop_length, length) << "loop runs past the sample";
      // No click where the loop wraps: the waveform bends there no more sharply than anywhere in
      // the loop's first half (second differences, one quantisation step of slack each way).
      const auto value = [&](int i) { return static_cast<int>(static_cast<int8_t>(mod.at(data_at + i))); };
      const auto bend = [&](int a, int b, int c) { return std::abs(value(a) - 2 * value(b) + value(c)); };
      int sharpest = 0;
      for (int i = loop_start + 2; i < loop_start + loop_length / 2; ++i) sharpest = std::max(sharpest, bend(i, i - 1, i - 2));
      const int last = loop_start + loop_length - 1;
      EXPECT_LE(bend(loop_start, last, last - 1), sharpest + 2) << "click at the loop's wrap";
      EXPECT_LE(bend(loop_start + 1, loop_start, last), sharpest + 2) << "click at the loop's wrap";
    } else {
      EXPECT_EQ(loop_start, 0);
      EXPECT_EQ(loop_length, 2) << "a one-shot keeps the one-word loop";
    }
    sample_bytes += length;
    data_at += length;
  }
  EXPECT_EQ(used, used_slots);
  EXPECT_EQ(header_bytes + pattern_count * pattern_bytes + sample_bytes, module_bytes);
}

TEST(SoundtrackShape, OnlyTheAllowedEffectsAndTempoOnlyWhereTheTimingSaysSo) {
  const auto& mod = module_file();
  const std::set<std::string> allowed = {"1", "3", "4", "5", "6", "A", "C", "E0", "E8", "E9", "EB", "F"};
  std::set<std::string> used;
  std::set<std::tuple<int, int, int, int>> speed_and_tempo;  // pattern, row, channel, effect
  for (int p = 0; p < pattern_count; ++p)
    for (int row = 0; row < rows; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        const Cell c = cell_at(mod, p, row, ch);
        if (c.command == 0 && c.param == 0) continue;
        used.insert(effect_kind(c));
        if (c.command == 0xF) speed_and_tempo.insert({p, row, ch, c.effect()});
      }
  // Every effect the piece is allowed is used; nothing else (no 0xy, Bxx, Dxx, E6x, EDx, EEx).
  EXPECT_EQ(used, allowed);
  const std::set<std::tuple<int, int, int, int>> expected = {{2, 0, 0, 0xF92}, {3, 0, 0, 0xF92}, {0, ending_cut_row + 1, 3, 0xF00}};
  EXPECT_EQ(speed_and_tempo, expected);
}

TEST(SoundtrackShape, TheLastOrderEndsWithFinalNotesFadesAndSilence) {
  const auto& mod = module_file();
  const int last = order_list.back();
  bool final_notes = false;
  for (int row = 0; row < 4; ++row)
    for (int ch = 0; ch < channels; ++ch) final_notes |= cell_at(mod, last, row, ch).period != 0;
  EXPECT_TRUE(final_notes);
  // Between the final notes and the cut, nothing is struck: every channel only fades (volume slides
  // down, fine or not), and the pad on channel 4 fades on every row.
  for (int row = 4; row < ending_cut_row; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    for (int ch = 0; ch < channels; ++ch) {
      const Cell c = cell_at(mod, last, row, ch);
      EXPECT_EQ(c.period, 0);
      EXPECT_EQ(c.sample, 0);
      const bool slide_down = c.command == 0xA && (c.param >> 4) == 0 && (c.param & 0xf) > 0;
      const bool fine_down = c.command == 0xE && (c.param >> 4) == 0xB && (c.param & 0xf) > 0;
      EXPECT_TRUE(c.empty() || slide_down || fine_down) << "channel " << ch + 1 << " effect " << std::hex << c.effect();
    }
    const Cell pad = cell_at(mod, last, row, 3);
    EXPECT_TRUE(pad.command == 0xE && (pad.param >> 4) == 0xB) << "the pad does not fade on this row";
  }
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_TRUE(cell_at(mod, last, ending_cut_row, ch).empty());
    EXPECT_TRUE(cell_at(mod, last, ending_cut_row + 1, ch).empty());
  }
  const Cell volume_off = cell_at(mod, last, ending_cut_row, 3), speed_zero = cell_at(mod, last, ending_cut_row + 1, 3);
  EXPECT_TRUE(volume_off.period == 0 && volume_off.sample == 0 && volume_off.effect() == 0xC00);
  EXPECT_TRUE(speed_zero.period == 0 && speed_zero.sample == 0 && speed_zero.effect() == 0xF00);
  for (int row = ending_cut_row + 2; row < rows; ++row)
    for (int ch = 0; ch < channels; ++ch) EXPECT_TRUE(cell_at(mod, last, row, ch).empty()) << "row " << row;
}

TEST(SoundtrackMarks, E81OnChannelOneExactlyAtTheTableRowsEachOnADrumNote) {
  const auto& mod = module_file();
  std::set<std::pair<int, int>> found, expected;
  for (const auto& [pattern, mark_rows] : mark_table())
    for (int row : mark_rows) expected.insert({pattern, row});
  for (int p = 0; p < pattern_count; ++p)
    for (int row = 0; row < rows; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        const Cell c = cell_at(mod, p, row, ch);
        if (c.command != 0xE || (c.param >> 4) != 8) continue;
        SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(row));
        EXPECT_EQ(ch, 0);
        EXPECT_EQ(c.param, 0x81);
        EXPECT_NE(c.period, 0) << "a mark without a hit";
        EXPECT_NE(c.sample, 0) << "a mark without a hit";
        found.insert({p, row});
      }
  EXPECT_EQ(found, expected);

  std::vector<std::pair<int, int>> heard;  // order, row
  for (size_t order = 0; order < order_list.size(); ++order)
    for (int row : mark_table().at(order_list[order])) heard.push_back({static_cast<int>(order), row});
  ASSERT_EQ(heard.size(), 246u);
  EXPECT_EQ(heard.front(), std::make_pair(1, 60));
  EXPECT_EQ(heard.back(), std::make_pair(17, 2));
}

// At 43800 Hz a tick at tempo 146 is exactly 750 frames, so the rows come out without libopenmpt's
// rounding of ticks to whole frames; at the show's 44100 Hz it plays each 755.14-frame tick as 755,
// which runs about 1.2 ms per pattern early (18.6 ms over the piece).
TEST(SoundtrackPlayback, LibopenmptPlaysFourChannelsAnd1152EvenRowsOf15Over146Seconds) {
  const auto& bytes = module_file();
  EXPECT_EQ(openmpt::module(bytes.data(), bytes.size()).get_num_channels(), channels);

  constexpr int rate = 43800;
  constexpr size_t tick_frames = 750;          // 2.5 / 146 s
  constexpr size_t default_tick_frames = 876;  // 2.5 / 125 s: the first tick, before F92 is read
  const Rendering r = render(rate, true);
  ASSERT_EQ(r.sequence.size(), static_cast<size_t>(played_rows)) << "rows were skipped or repeated";
  for (int i = 0; i < played_rows; ++i) ASSERT_EQ(r.sequence[i], std::make_pair(i / rows, i % rows));
  const size_t row_frames = 6 * tick_frames;
  EXPECT_GE(r.row_start[1], row_frames);
  EXPECT_LE(r.row_start[1], row_frames + (default_tick_frames - tick_frames) + 2);
  for (int i = 2; i < played_rows; ++i) ASSERT_EQ(r.row_start[i] - r.row_start[i - 1], row_frames) << "row " << i;
  const double played_seconds = static_cast<double>(r.mono.size()) / rate;
  EXPECT_NEAR(played_seconds, played_rows * row_seconds, 0.003);
}

TEST(SoundtrackPlayback, SoundInEveryRowUntilTheFadeThenSilenceAndNeverFullScale) {
  const Rendering& r = show_rate_mix();
  ASSERT_EQ(r.sequence.size(), static_cast<size_t>(played_rows));
  constexpr float audible = 0.01f;  // -40 dBFS
  const int fade_end = 17 * rows + ending_cut_row;
  for (int i = 0; i < 17 * rows + 4; ++i) {
    const size_t end = i + 1 < played_rows ? r.row_start[i + 1] : r.mono.size();
    EXPECT_GT(peak_between(r.mono, r.row_start[i], end), audible) << "order " << i / rows << " row " << i % rows;
  }
  for (int order = 0; order < 17; ++order) {
    const double rms = rms_between(r.mono, r.row_start[order * rows], r.row_start[(order + 1) * rows]);
    EXPECT_GT(rms, 0.05) << "order " << order << " is too quiet";
  }
  EXPECT_EQ(peak_between(r.mono, r.row_start[fade_end], r.mono.size()), 0.0f) << "sound after order 17 row " << ending_cut_row;
  EXPECT_LT(r.peak, 0.9f) << "the mix comes within 1 dB of full scale";
}

TEST(SoundtrackPlayback, ADrumOnsetWithinAFewMillisecondsOfEveryMark) {
  const Rendering r = render(44100, true);
  ASSERT_EQ(r.sequence.size(), static_cast<size_t>(played_rows));
  const size_t ms = r.rate / 1000;
  int checked = 0;
  for (size_t order = 0; order < order_list.size(); ++order) {
    for (int row : mark_table().at(order_list[order])) {
      const size_t start = r.row_start[order * rows + row];
      // An onset: the first frame whose level jumps well above the tail that came before it.
      const double before = rms_between(r.mono, start - 12 * ms, start - 2 * ms);
      const float threshold = static_cast<float>(std::max(0.05, 3.0 * before));
      size_t onset = SIZE_MAX;
      for (size_t i = start - 10 * ms; i < start + 10 * ms; ++i)
        if (std::abs(r.mono[i]) > threshold) {
          onset = i;
          break;
        }
      SCOPED_TRACE("order " + std::to_string(order) + " row " + std::to_string(row));
      ASSERT_NE(onset, SIZE_MAX) << "no drum hit heard";
      EXPECT_LE(std::abs(static_cast<double>(onset) - static_cast<double>(start)) / r.rate, 0.003);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 246);
}

TEST(SoundtrackRegeneration, TheComposerRewritesTheCommittedModuleByteForByte) {
  const auto scratch = std::filesystem::temp_directory_path() / ("soundtrack_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  const std::string out = (scratch / "soundtrack.mod").string();
  ChildProcess child =
      process_spawn({HALCYRA_COMPOSE_TOOL, std::string(HALCYRA_SOURCE_DIR) + "/tools/soundtrack/score.txt", out});
  const ProcessResult result = process_wait(child, 60.0);
  EXPECT_TRUE(result.exited && result.status == 0) << result.err;
  EXPECT_TRUE(read_file(out) == module_file()) << "regenerated module differs from show/assets/soundtrack.mod";
  std::filesystem::remove_all(scratch);
}

// EBU R128 loudness of each part of the piece over all the orders that play it: the sections rise in
// this order, the intro well under the groove and the chorus clearly above it, so the piece has a
// span to travel; the build-up rises bar by bar from a first bar already clear of the intro's level
// but under the groove to a last bar over it; the whole piece sits in a streaming level's range with
// headroom for lossy encoders.
TEST(SoundtrackMix, SectionsGetLouderUpToTheChorusAndThePieceSitsInRange) {
  constexpr int intro = 2, groove = 1, chorus = 5, build_up = 3, bar_rows = 16;
  constexpr double build_up_first_bar_lufs = -15.5;
  constexpr double intro_under_groove_lu = 2.5, intro_to_chorus_lu = 4.5;
  const SoundtrackRender r = soundtrack_render(module_file(), 44100);
  ASSERT_EQ(r.row_start.size(), static_cast<size_t>(played_rows) + 1);
  struct Section {
    const char* name;
    int pattern;
  };
  const Section rising[] = {{"intro", 2}, {"build-up", build_up}, {"groove", 1}, {"variation", 4}, {"chorus", 5}};
  std::map<int, double> lufs;
  for (const Section& s : rising) {
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t order = 0; order < order_list.size(); ++order)
      if (order_list[order] == s.pattern) spans.push_back(rows_span(r, order * rows, (order + 1) * rows));
    lufs[s.pattern] = loudness_lufs(r, spans);
  }
  for (size_t i = 1; i < std::size(rising); ++i)
    EXPECT_LT(lufs[rising[i - 1].pattern], lufs[rising[i].pattern]) << rising[i - 1].name << " is not quieter than " << rising[i].name;
  EXPECT_GE(lufs[chorus] - lufs[groove], 2.0) << "the chorus does not lift above the groove";
  EXPECT_GE(lufs[groove] - lufs[intro], intro_under_groove_lu) << "the groove does not arrive: the intro is nearly as loud";
  EXPECT_GE(lufs[chorus] - lufs[intro], intro_to_chorus_lu) << "the piece spans too little from intro to chorus";

  const int build_up_order = static_cast<int>(std::find(order_list.begin(), order_list.end(), build_up) - order_list.begin());
  std::vector<double> bars;
  for (int bar = 0; bar < rows / bar_rows; ++bar) {
    const int first = build_up_order * rows + bar * bar_rows;
    bars.push_back(loudness_lufs(r, {rows_span(r, first, first + bar_rows)}));
  }
  EXPECT_GE(bars.front(), build_up_first_bar_lufs) << "the build-up starts no louder than the intro ends";
  for (size_t bar = 1; bar < bars.size(); ++bar)
    EXPECT_LT(bars[bar - 1], bars[bar]) << "the build-up's bar " << bar + 1 << " is not louder than bar " << bar;
  EXPECT_LT(bars.front(), lufs[groove]) << "the build-up starts as loud as the groove it leads to";
  EXPECT_GT(bars.back(), lufs[groove]) << "the build-up's last bar does not rise over the groove";

  const double whole = loudness_lufs(r, {{0, r.left.size()}});
  EXPECT_GE(whole, -13.0);
  EXPECT_LE(whole, -12.0);
  EXPECT_LE(true_peak_dbtp(r), -1.0);
}

// At every kick (the kick and the crash's kick on channel 1), the drums carry at least 8 dB more
// energy in 60-140 Hz over that row than the other three channels together, and 10 dB in the chorus,
// where the bass is heaviest: the bass makes room by ducking. The same module with the bass's ducks
// written out (its volume commands of 8 or less removed, notes kept) must fall short, or the
// measurement could not tell.
TEST(SoundtrackMix, TheKickStandsClearOfEverythingElseIn60To140HzAtEveryKick) {
  constexpr double clear_db = 8.0, chorus_clear_db = 10.0;
  constexpr int bass = 1;
  constexpr int duck_volume = 8;
  const std::vector<int> kicks = played_rows_striking(module_file(), 0, {1, 4});
  ASSERT_GT(kicks.size(), 100u);
  const auto drums = band_passed(soundtrack_render(module_file(), 44100, 0x1), 60.0, 140.0);
  const auto margins = [&](const std::vector<uint8_t>& mod) {
    const SoundtrackRender rest = soundtrack_render(mod, 44100, 0xe);
    const auto band = band_passed(rest, 60.0, 140.0);
    std::vector<std::pair<int, double>> by_row;
    for (int row : kicks) {
      const size_t from = rest.row_start[row], to = rest.row_start[row + 1];
      by_row.push_back({row, 10.0 * std::log10(energy_between(drums, from, to) / std::max(1e-12, energy_between(band, from, to)))});
    }
    return by_row;
  };
  for (const auto& [row, db] : margins(module_file()))
    EXPECT_GE(db, chorus_kick(row) ? chorus_clear_db : clear_db) << "order " << row / rows << " row " << row % rows;

  std::vector<uint8_t> droning = module_file();
  int emptied = 0;
  for (int p = 0; p < pattern_count; ++p)
    for (int row = 0; row < rows; ++row) {
      const size_t at = header_bytes + p * pattern_bytes + (row * channels + bass) * 4;
      const Cell c = cell_at(droning, p, row, bass);
      if (c.command == 0xC && c.param <= duck_volume) {
        droning[at + 2] &= 0xf0;
        droning[at + 3] = 0;
        ++emptied;
      }
    }
  ASSERT_GT(emptied, 0);
  const auto droned = margins(droning);
  EXPECT_LT(std::min_element(droned.begin(), droned.end(), [](auto& a, auto& b) { return a.second < b.second; })->second, clear_db);
}

// The order list plays orders 2-7 again as orders 10-15, note for note. The lead's notes carry no
// sample, so the sample the lead channel was last given decides its voice: the lead after the
// build-up, the bell after the chorus. Heard alone, each order of the second half must differ from
// its twin in the first somewhere across the octaves, not just in level.
TEST(SoundtrackMix, TheSecondHalfsHookComesBackOnAnotherVoice) {
  constexpr int lead = 3, first_half = 2, second_half = 10, half_orders = 6;
  constexpr double different_db = 6.0;   // in at least one octave band
  constexpr double band_floor = 0.01;    // bands this far under the loudest are not compared
  const SoundtrackRender r = soundtrack_render(module_file(), 44100, 1u << lead);
  ASSERT_EQ(r.row_start.size(), static_cast<size_t>(played_rows) + 1);
  for (int k = 0; k < half_orders; ++k) {
    const int a = (first_half + k) * rows, b = (second_half + k) * rows;
    const auto first = octave_energies(r, r.row_start[a], r.row_start[a + rows]);
    const auto second = octave_energies(r, r.row_start[b], r.row_start[b + rows]);
    const double loudest = std::max(*std::max_element(first.begin(), first.end()), *std::max_element(second.begin(), second.end()));
    ASSERT_GT(loudest, 0.0) << "order " << first_half + k << ": no lead to compare";
    double most = 0.0;
    for (int band = 0; band < analysis_octaves; ++band)
      if (std::max(first[band], second[band]) >= band_floor * loudest)
        most = std::max(most, std::abs(10.0 * std::log10((second[band] + 1e-20) / (first[band] + 1e-20))));
    EXPECT_GE(most, different_db) << "order " << second_half + k << "'s lead sounds like order " << first_half + k << "'s";
  }
}

// The chorus's kicks, and the downbeat each chorus hands on, land on a low end that has made room for
// them: the mix's 50-150 Hz energy over the 55 ms after each is at least 6 dB over the 55 ms before.
// A bass note held loud into a kick buries it even when the kick's own row is clear.
TEST(SoundtrackMix, TheChorusKicksPunchThroughTheBass) {
  constexpr double punch_db = 6.0, window_s = 0.055;
  const SoundtrackRender& mix = rendered(0xf);
  ASSERT_EQ(mix.row_start.size(), static_cast<size_t>(played_rows) + 1);
  const std::vector<float> band = band_passed(mix, 50.0, 150.0);
  int checked = 0;
  for (int row : played_rows_striking(module_file(), 0, {1, 4})) {
    if (!chorus_kick(row)) continue;
    EXPECT_GE(band_rise_db(band, mix.row_start[row], static_cast<size_t>(window_s * mix.rate)), punch_db)
        << "order " << row / rows << " row " << row % rows;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no chorus kick found";
}

// Over every chorus the lead, heard alone, is at least 2 LU louder than the bass alone: the chorus is
// sung at the top, not carried by the low end.
TEST(SoundtrackMix, TheChorusLeadSingsOverItsBass) {
  constexpr int chorus = 5, bass = 1, lead = 3;
  constexpr double lead_over_bass_lu = 2.0;
  const SoundtrackRender& bass_alone = rendered(1u << bass);
  const SoundtrackRender& lead_alone = rendered(1u << lead);
  for (int order : orders_playing(chorus)) {
    const double bass_lufs = loudness_lufs(bass_alone, {rows_span(bass_alone, order * rows, (order + 1) * rows)});
    const double lead_lufs = loudness_lufs(lead_alone, {rows_span(lead_alone, order * rows, (order + 1) * rows)});
    EXPECT_GE(lead_lufs - bass_lufs, lead_over_bass_lu) << "order " << order << ": lead " << lead_lufs << " LUFS, bass " << bass_lufs;
  }
}

// The order list replays patterns, so what is new comes from what each channel carries into a repeat.
// Heard alone, channels 3 and 4 over orders 10-12 must sound unlike orders 2-4, and the last chorus
// (the whole mix) unlike the one before it: spectrogram correlation at most these.
TEST(SoundtrackMix, TheSecondHalfAndTheLastChorusSoundNew) {
  struct Case {
    const char* what;
    unsigned channels;
    int order, earlier_order, orders;
    double most_alike;
  };
  const Case cases[] = {{"channel 3, orders 10-12 against 2-4", 1u << 2, 10, 2, 3, 0.8},
                        {"channel 4, orders 10-12 against 2-4", 1u << 3, 10, 2, 3, 0.8},
                        {"the last chorus against order 9", 0xf, 16, 9, 1, 0.9}};
  for (const Case& c : cases) {
    const SoundtrackRender& r = rendered(c.channels);
    EXPECT_LE(spectrogram_correlation(r, c.order * rows, r, c.earlier_order * rows, c.orders * rows), c.most_alike) << c.what;
  }
}

// The final chord rings on after the last notes, falling, towards the module's cut to silence: the
// mix's RMS level over rows 12-16 and over rows 16-19 of the last order.
TEST(SoundtrackMix, TheEndingRingsDownToTheCut) {
  constexpr double rows_12_16_dbfs = -28.0, rows_16_19_dbfs = -40.0;
  const SoundtrackRender& mix = rendered(0xf);
  ASSERT_EQ(mix.row_start.size(), static_cast<size_t>(played_rows) + 1);
  const int last = (static_cast<int>(order_list.size()) - 1) * rows;
  const double early = rms_dbfs(mix, mix.row_start[last + 12], mix.row_start[last + 16]);
  const double late = rms_dbfs(mix, mix.row_start[last + 16], mix.row_start[last + 19]);
  EXPECT_GE(early, rows_12_16_dbfs);
  EXPECT_GE(late, rows_16_19_dbfs);
  EXPECT_LT(late, early) << "the ring does not fall";
}

// The order list replays orders 2-7 as orders 10-15 cell for cell, so new notes there come only from
// what the channels carry into the repeat: here the sample the chorus hands the lead and channel 3, a
// dyad that sounds a fifth over every note. Read from the pattern data and each channel's memory
// (sample, volume, portamento), at least half the second half's bars carry a line unlike the same bar
// of the first, and at least 30 of the 69 bars heard are distinct by notes.
TEST(SoundtrackNotes, TheSecondHalfCarriesNewNotes) {
  constexpr int bars_heard = 17 * 4 + 1, first_half_bar = 2 * 4, second_half_bar = 10 * 4, half_bars = 6 * 4;
  constexpr int new_bars_wanted = 12, distinct_wanted = 30;
  const std::vector<BarNotes> notes = bar_notes(module_file(), bars_heard);
  ASSERT_EQ(notes.size(), static_cast<size_t>(bars_heard));
  int changed = 0;
  for (int k = 0; k < half_bars; ++k) changed += notes[first_half_bar + k] != notes[second_half_bar + k];
  EXPECT_GE(changed, new_bars_wanted) << "bars of orders 10-15 whose notes differ from orders 2-7";
  std::set<BarNotes> distinct(notes.begin(), notes.end());
  EXPECT_GE(distinct.size(), static_cast<size_t>(distinct_wanted)) << "bars distinct by notes";
}

// The notes reader itself, on the module's own samples: the saw and the bell are one note each (the
// bell's twelfth is a harmonic of it), the pads are triads, the fifths a dyad, and a one-shot drum has no pitch.
TEST(SoundtrackNotes, ASamplesNotesAreItsLoopsVoices) {
  struct Case {
    const char* name;
    int sample;
    std::vector<int> pitch_classes;  // at the score's C
  };
  const Case cases[] = {{"kick", 1, {}}, {"bass", 5, {0}}, {"pad minor", 6, {0, 3, 7}}, {"pad major", 7, {0, 4, 7}},
                        {"lead", 8, {0}}, {"bell", 9, {0}}, {"fifths", 10, {0, 7}}};
  for (const Case& c : cases) EXPECT_EQ(sample_pitch_classes(module_sample(module_file(), c.sample)), c.pitch_classes) << c.name;
}

// The last chorus lifts: at least 1 LU over the first (order 8), its lead (channel 4 alone) unlike
// both earlier choruses', a spectrogram correlation of at most 0.8 against order 8's and order 9's.
TEST(SoundtrackMix, TheLastChorusLiftsOnAnotherVoice) {
  constexpr int first_chorus = 8, last_chorus = 16, lead = 3;
  constexpr int earlier_choruses[] = {8, 9};
  constexpr double lift_lu = 1.0, most_alike = 0.8;
  const SoundtrackRender& mix = rendered(0xf);
  const SoundtrackRender& lead_alone = rendered(1u << lead);
  const auto order_lufs = [&](int order) { return loudness_lufs(mix, {rows_span(mix, order * rows, (order + 1) * rows)}); };
  EXPECT_GE(order_lufs(last_chorus) - order_lufs(first_chorus), lift_lu);
  for (int earlier : earlier_choruses)
    EXPECT_LE(spectrogram_correlation(lead_alone, last_chorus * rows, lead_alone, earlier * rows, rows), most_alike)
        << "the lead against order " << earlier;
}

// The arrivals land with their body: no bar of the later choruses more than 1 LU under the same bar
// of the first; the groove's first bar at most 0.5 LU under the build-up's last; at least a quarter of
// the power in 250 Hz-1 kHz in every order from the first chorus to the last; and channel 3, alone, at
// least -40 LUFS in every bar from the groove on.
TEST(SoundtrackMix, ArrivalsKeepTheirBody) {
  constexpr int bar_rows = 16, first_chorus = 8, last_chorus = 16, build_up = 1, groove = 2, pads = 2;
  constexpr double chorus_bar_drop_lu = 1.0, groove_entry_drop_lu = 0.5, body_share = 0.25, audible_lufs = -40.0;
  const SoundtrackRender& mix = rendered(0xf);
  const SoundtrackRender& pads_alone = rendered(1u << pads);
  const auto bar_lufs = [&](const SoundtrackRender& r, int order, int bar) {
    const int first = order * rows + bar * bar_rows;
    return loudness_lufs(r, {rows_span(r, first, first + bar_rows)});
  };
  for (int order : orders_playing(5))
    for (int bar = 0; bar < 4; ++bar)
      EXPECT_GE(bar_lufs(mix, order, bar) - bar_lufs(mix, first_chorus, bar), -chorus_bar_drop_lu) << "order " << order << " bar " << bar + 1;
  EXPECT_GE(bar_lufs(mix, groove, 0) - bar_lufs(mix, build_up, 3), -groove_entry_drop_lu) << "the groove arrives under the build-up";
  for (int order = first_chorus; order <= last_chorus; ++order)
    EXPECT_GE(power_share(mix, {rows_span(mix, order * rows, (order + 1) * rows)}, 250.0, 1000.0), body_share) << "order " << order;
  for (int order = groove; order <= last_chorus; ++order)
    for (int bar = 0; bar < 4; ++bar) EXPECT_GE(bar_lufs(pads_alone, order, bar), audible_lufs) << "channel 3 unheard in order " << order << " bar " << bar + 1;
}

// Every order's downbeat punches: the mix's 50-150 Hz energy over the 55 ms after row 0 at least 6 dB
// over the 55 ms before, so no note rings on from the bar before into the crash and kick.
TEST(SoundtrackMix, EveryDownbeatPunches) {
  constexpr double rise_db = 6.0, window_s = 0.055;
  const SoundtrackRender& mix = rendered(0xf);
  const std::vector<float> band = band_passed(mix, 50.0, 150.0);
  for (int order = 1; order < static_cast<int>(order_list.size()); ++order)
    EXPECT_GE(band_rise_db(band, mix.row_start[order * rows], static_cast<size_t>(window_s * mix.rate)), rise_db) << "order " << order;
}

// The final chord rings as a chord: over rows 4-16 of the last order the mix's C (the pad's third) is
// within 12 dB of its A; the fade falls no more than 4 dB from one 50 ms window to the next until the
// mix is under -45 dBFS, and reaches -40 dBFS no earlier than row 18.
TEST(SoundtrackMix, TheFinalChordRingsWithItsThird) {
  constexpr int chord_first_row = 4, chord_last_row = 16, earliest_row = 18, pitch_class_c = 0, pitch_class_a = 9;
  constexpr double third_under_db = 12.0, largest_drop_db = 4.0;
  const SoundtrackRender& mix = rendered(0xf);
  const int last = (static_cast<int>(order_list.size()) - 1) * rows;
  const auto power = pitch_class_power(mix, mix.row_start[last + chord_first_row], mix.row_start[last + chord_last_row]);
  EXPECT_GE(10.0 * std::log10(power[pitch_class_c] / power[pitch_class_a]), -third_under_db) << "a bare A";
  const FadeFigures fade = fade_figures(mix, mix.row_start[last + chord_first_row], -45.0, -40.0);
  EXPECT_LE(fade.largest_drop_db, largest_drop_db);
  EXPECT_GE(fade.reach_frame, mix.row_start[last + earliest_row]) << "the chord is gone before row " << earliest_row;
}
