// Listening by measurement: the module rendered by libopenmpt as the show plays it (8-tap sinc),
// with the frame at which every played row begins, and the figures the soundtrack is mixed by:
// EBU R128 loudness (libebur128) over stretches of rows, and energy in a frequency band.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int analysis_channels = 4;
inline constexpr int analysis_rows = 64;  // per pattern

struct SoundtrackRender {
  int rate = 0;
  std::vector<float> left, right;
  std::vector<size_t> row_start;  // by played row (64 * order + row); the end of the render after the last
};

// channel_mask: bit k set keeps channel k+1 audible. Stops where the order list ends.
SoundtrackRender soundtrack_render(const std::vector<uint8_t>& mod, int rate, unsigned channel_mask = 0xf);

// Frames [row_start[first], row_start[last]) as a range.
std::pair<size_t, size_t> rows_span(const SoundtrackRender& r, int first_row, int last_row);

// Integrated loudness (LUFS, gated) of the given stretches taken together; -inf when silent.
double loudness_lufs(const SoundtrackRender& r, const std::vector<std::pair<size_t, size_t>>& spans);
// Loudness range (LU) and true peak (dBTP) of the whole render.
double loudness_range_lu(const SoundtrackRender& r);
double true_peak_dbtp(const SoundtrackRender& r);

// The mono mix, (left + right) / 2, through a 4th-order high-pass at lo_hz and a 4th-order low-pass at hi_hz.
std::vector<float> band_passed(const SoundtrackRender& r, double lo_hz, double hi_hz);
double energy_between(const std::vector<float>& x, size_t from, size_t to);

// What a bar sounds like, for telling repeated material from new: a 12-bin chroma (55 Hz-5 kHz, each
// frame's spectral magnitude by pitch class, summed over the bar unscaled) and an onset strength per
// row (log spectral flux of the mono mix).
inline constexpr int analysis_rows_per_bar = 16;
struct BarPrint {
  std::array<double, 12> chroma{};
  std::array<double, analysis_rows_per_bar> onsets{};
};
// One print per bar for the first `bars` bars of the render.
std::vector<BarPrint> bar_prints(const SoundtrackRender& r, int bars);
// Pearson correlation of two equally long vectors; 0 when either is flat.
double correlation(const double* a, const double* b, size_t n);

// Share of the mono mix's power in [lo_hz, hi_hz) over the stretches, from half-overlapped 4096-point spectra.
double power_share(const SoundtrackRender& r, const std::vector<std::pair<size_t, size_t>>& spans, double lo_hz, double hi_hz);

// How alike two equally long stretches sound, -1 to 1: correlation of their log-magnitude spectrograms, 40 Hz-10 kHz.
double spectrogram_correlation(const SoundtrackRender& a, int a_first_row, const SoundtrackRender& b, int b_first_row, int rows);

// How far a band's energy jumps at `at`: the window after it against the window before (dB).
double band_rise_db(const std::vector<float>& band, size_t at, size_t window);

// RMS level of frames [from, to), both channels' power averaged (dBFS; a full-scale square is 0).
double rms_dbfs(const SoundtrackRender& r, size_t from, size_t to);

// Energy of the mono mix in octave bands from 62.5 Hz up (band k spans 62.5 * 2^k to twice that)
// over frames [from, to): a coarse timbre.
inline constexpr int analysis_octaves = 8;
std::array<double, analysis_octaves> octave_energies(const SoundtrackRender& r, size_t from, size_t to);

// A cell as written in the module file.
struct ModuleCell {
  int sample, period, command, param;
};
ModuleCell module_cell(const std::vector<uint8_t>& mod, int pattern, int row, int channel);
// A sample's header entry and its data (1-based sample number); loop bytes are 0 for a one-shot.
struct ModuleSample {
  int volume = 0, loop_start = 0, loop_length = 0;
  std::vector<int8_t> data;
};
ModuleSample module_sample(const std::vector<uint8_t>& mod, int sample);
// The strongest partial of a looped sample's loop from lo_cycles to hi_cycles (cycles per loop).
// Loops hold whole cycles, so a partial of c cycles sounds at analysis_paula_hz / period * c / loop_length.
int loop_partial_cycles(const ModuleSample& s, int lo_cycles, int hi_cycles);
inline constexpr double analysis_paula_hz = 3546895.0;

// The order list (pattern per order) from the header.
std::vector<int> module_orders(const std::vector<uint8_t>& mod);
// Played rows (64 * order + row) where the channel strikes one of the samples (1-based numbers).
std::vector<int> played_rows_striking(const std::vector<uint8_t>& mod, int channel, const std::vector<int>& samples);

// The pitch classes a looped sample sounds at the score's pitch (a period plays the score's note when
// the sample holds 32 bytes a cycle): one per voice, a voice being a strong partial of the loop (within
// analysis_voice_db of the strongest) that is not a harmonic of a lower one, so a bell's twelfth is part
// of its note while a dyad's fifth is a second note. Empty for a one-shot (a drum, the riser): unpitched.
inline constexpr double analysis_voice_db = 10.0;
std::vector<int> sample_pitch_classes(const ModuleSample& s);

// The notes each channel plays bar by bar, read from the pattern data and the memory each channel
// carries from row to row: the sample (its voices), the volume (set by a sample, Cxx, slid by Axy, 5xy,
// 6xy and EBx; a note at volume 0 is not heard) and tone portamento (a slide counts as its target).
// One text per channel and bar, for the first `bars` bars of the order list: "row:pitch classes" at every
// row a note starts or the channel falls silent or sounds again; a one-shot is its sample ("s2").
using BarNotes = std::array<std::string, analysis_channels>;
std::vector<BarNotes> bar_notes(const std::vector<uint8_t>& mod, int bars);

// Spectral power of the mono mix by pitch class (0 = C), 55 Hz-5 kHz, frames [from, to).
std::array<double, 12> pitch_class_power(const SoundtrackRender& r, size_t from, size_t to);

// How a fade falls from frame `from` on, in 50 ms RMS windows stepped by 5 ms (silence after the render):
// the largest drop from one window to the next one while the earlier is still at or above floor_dbfs,
// and the first frame whose window is under reach_dbfs.
struct FadeFigures {
  double largest_drop_db = 0.0;
  size_t drop_frame = 0;  // where the later window of that drop starts
  size_t reach_frame = 0;
};
FadeFigures fade_figures(const SoundtrackRender& r, size_t from, double floor_dbfs, double reach_dbfs);
