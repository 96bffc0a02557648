/*
 * Plays a tracker module to stereo floats through libopenmpt and measures the sound, and
 * separately decodes the module's bytes into notes and samples. The audio side starts with
 * soundtrack_render, whose row_start table ties song rows to frames; rows_span turns rows into the
 * half-open frame ranges that several measures take. The spectral measures share one Hann window,
 * FFT and frame length. On the byte side, module_cell, module_orders and module_sample feed
 * bar_notes, which follows each channel's state row by row. No state is kept between calls.
 */
#include "analysis.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace {

constexpr size_t song_length_at = 950, orders_at = 952, patterns_at = 1084;
// Equals 64 rows of four 4-byte cells, so analysis_rows and analysis_channels have to agree with
// it for module_cell to find its cell.
constexpr size_t pattern_bytes = 1024;
constexpr int sinc_taps = 8;  // what the show's player asks for
// With this Q a single section is 3 dB down at its corner frequency.
constexpr double butterworth_q = std::numbers::sqrt2 / 2.0;

using Meter = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

// Returns an owning handle for a two-channel meter. The lambda is needed because ebur128_destroy
// takes the address of the pointer, which unique_ptr does not pass.
Meter meter(const SoundtrackRender& r, int mode) {
  ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(r.rate), mode);
  if (!st) throw std::runtime_error("ebur128_init failed");
  return Meter(st, [](ebur128_state* s) { ebur128_destroy(&s); });
}

// Adds frames from up to, but not including, to, cut off at the end of the render. The meter
// accumulates, so several calls on one state are measured as one continuous programme.
void feed(ebur128_state* st, const SoundtrackRender& r, size_t from, size_t to) {
  constexpr size_t block = 4096;
  std::vector<float> interleaved(2 * block);
  to = std::min(to, r.left.size());
  for (size_t at = from; at < to; at += block) {
    // The last block is shorter when the range is no multiple of 4096; just n frames of the buffer
    // are then valid.
    const size_t n = std::min(block, to - at);
    for (size_t i = 0; i < n; ++i) {
      interleaved[2 * i] = r.left[at + i];
      interleaved[2 * i + 1] = r.right[at + i];
    }
    ebur128_add_frames_float(st, interleaved.data(), n);
  }
}

// RBJ cookbook biquad, direct form I in double.
struct Biquad {
  // The x and y members hold the last two inputs and outputs, so one instance serves one signal,
  // fed in order.
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  static Biquad make(bool high, double hz, int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2.0 * butterworth_q);
    const double a0 = 1.0 + alpha;
    const double b = high ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
    // Dividing by a0 lets step leave that coefficient out. The high-pass numerator sums to 0, so a
    // constant input dies away; the low-pass passes it with gain 1. The history members keep their
    // zero defaults.
    return {b / a0, (high ? -2.0 * b : 2.0 * b) / a0, b / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
  }
  double step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The older value must be moved before the newer one overwrites it; swapping the order would
    // lose a sample of history.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// In-place radix-2 FFT; the length is a power of two.
void fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  // Puts the input in bit-reversed order, with j counting in reverse from the top bit: for n = 8,
  // i = 1, 2, 3 give j = 4, 2, 6. The i < j test swaps each pair once; without it a second swap
  // would undo the first.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  // Merges transforms of half the length into longer ones, doubling len until it covers the whole
  // array. The result is not scaled by n, so magnitudes grow with the frame length.
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
        x[i + k] = a + b;
        x[i + k + len / 2] = a - b;
      }
    }
  }
}

constexpr size_t print_window = 4096, print_hop = 512;  // 93 ms frames, 5 hops a row
constexpr double chroma_lo_hz = 55.0, chroma_hi_hz = 5000.0;
constexpr double flux_compression = 100.0;  // log(1 + C|X|): onsets of quiet hits count too
constexpr double spectrogram_lo_hz = 40.0, spectrogram_hi_hz = 10000.0;

// Divides by n rather than n - 1, which gives the periodic form: the first weight is 0 and the one
// at n / 2 is 1.
std::vector<double> hann(size_t n) {
  std::vector<double> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
  return w;
}

// The mono mix of one print frame from `at`, windowed and transformed.
void frame_spectrum(const SoundtrackRender& r, size_t at, const std::vector<double>& window, std::vector<std::complex<double>>& x) {
  // The caller must make sure that a whole window fits from at, because the samples are read
  // without a bounds check. x is reused between calls and is resized and overwritten here.
  x.resize(window.size());
  for (size_t i = 0; i < window.size(); ++i) x[i] = window[i] * 0.5 * (static_cast<double>(r.left[at + i]) + r.right[at + i]);
  fft(x);
}

}  // namespace

// Renders the song once through, with the channels chosen by channel_mask, and records the frame
// at which each row begins. Row indices count through the order list, so a pattern played twice
// has two sets of rows.
SoundtrackRender soundtrack_render(const std::vector<uint8_t>& mod, int rate, unsigned channel_mask) {
  openmpt::module_ext module(mod);
  module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, sinc_taps);
  auto* interactive = static_cast<openmpt::ext::interactive*>(module.get_interface(openmpt::ext::interactive_id));
  // A set bit means the channel is heard: mask 5 leaves channels 0 and 2 sounding and mutes 1 and
  // 3.
  for (int ch = 0; ch < analysis_channels; ++ch) interactive->set_channel_mute_status(ch, !(channel_mask >> ch & 1u));
  SoundtrackRender r;
  r.rate = rate;
  const int orders = mod.at(song_length_at);
  // The extra entry holds the end of the last row. Rows that are not reached, such as those
  // skipped by a pattern break, keep 0.
  r.row_start.assign(static_cast<size_t>(orders) * analysis_rows + 1, 0);
  std::pair<int, int> last{-1, -1};
  float left = 0.0f, right = 0.0f;
  // One frame at a time, so each row's first frame is exact; stops where the order list wraps.
  for (;;) {
    // The position is taken before the frame is rendered, so r.left.size() is the index that the
    // coming frame will have.
    const std::pair<int, int> now{module.get_current_order(), module.get_current_row()};
    if (now != last) {
      // A step to a lower order means the song has wrapped. The test on last.first lets the very
      // first row through, and a jump back within the same order does not stop the render.
      if (last.first >= 0 && now.first < last.first) break;
      const int index = now.first * analysis_rows + now.second;
      if (index >= 0 && index < orders * analysis_rows) r.row_start[index] = r.left.size();
      last = now;
    }
    if (module.read(rate, 1, &left, &right) == 0) break;
    r.left.push_back(left);
    r.right.push_back(right);
  }
  // Closes the last row, so that rows_span can take the total row count as its exclusive end.
  r.row_start.back() = r.left.size();
  return r;
}

// last_row is exclusive, and passing the total number of rows reaches the end of the render.
// Indices outside the table throw.
std::pair<size_t, size_t> rows_span(const SoundtrackRender& r, int first_row, int last_row) {
  return {r.row_start.at(first_row), r.row_start.at(last_row)};
}

// Feeds all the spans to one meter, so the result is the gated loudness of the spans joined
// together, not an average of separate figures.
double loudness_lufs(const SoundtrackRender& r, const std::vector<std::pair<size_t, size_t>>& spans) {
  Meter m = meter(r, EBUR128_MODE_I);
  for (const auto& [from, to] : spans) feed(m.get(), r, from, to);
  double lufs = -std::numeric_limits<double>::infinity();
  if (ebur128_loudness_global(m.get(), &lufs) != EBUR128_SUCCESS) throw std::runtime_error("ebur128 loudness failed");
  return lufs;
}

double loudness_range_lu(const SoundtrackRender& r) {
  Meter m = meter(r, EBUR128_MODE_LRA);
  feed(m.get(), r, 0, r.left.size());
  double lu = 0.0;
  if (ebur128_loudness_range(m.get(), &lu) != EBUR128_SUCCESS) throw std::runtime_error("ebur128 range failed");
  return lu;
}

// Takes the louder channel's peak and converts it from linear: 1.0 gives 0 dB, 0.5 gives about
// -6.02 dB, and silence gives minus infinity.
double true_peak_dbtp(const SoundtrackRender& r) {
  Meter m = meter(r, EBUR128_MODE_TRUE_PEAK);
  feed(m.get(), r, 0, r.left.size());
  double peak = 0.0;
  for (unsigned ch = 0; ch < 2; ++ch) {
    double p = 0.0;
    if (ebur128_true_peak(m.get(), ch, &p) != EBUR128_SUCCESS) throw std::runtime_error("ebur128 true peak failed");
    peak = std::max(peak, p);
  }
  return 20.0 * std::log10(peak);
}

std::vector<float> band_passed(const SoundtrackRender& r, double lo_hz, double hi_hz) {
  // Two equal sections at each edge double the slope to 24 dB per octave and put each corner about
  // 6 dB down. The filters are new for each call and start from rest.
  Biquad stages[] = {Biquad::make(true, lo_hz, r.rate), Biquad::make(true, lo_hz, r.rate), Biquad::make(false, hi_hz, r.rate),
                     Biquad::make(false, hi_hz, r.rate)};
  std::vector<float> out(r.left.size());
  for (size_t i = 0; i < out.size(); ++i) {
    double v = 0.5 * (static_cast<double>(r.left[i]) + r.right[i]);
    for (Biquad& b : stages) v = b.step(v);
    out[i] = static_cast<float>(v);
  }
  return out;
}

// A sum of squares, not a mean, so two results compare fairly only over ranges of equal length.
// The end is cut to the signal, and an empty range gives 0.
double energy_between(const std::vector<float>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) e += static_cast<double>(x[i]) * x[i];
  return e;
}

ModuleCell module_cell(const std::vector<uint8_t>& mod, int pattern, int row, int channel) {
  const uint8_t* c = &mod.at(patterns_at + pattern * pattern_bytes + (row * analysis_channels + channel) * 4);
  // The sample number is split over the high halves of bytes 0 and 2, and the period takes 12
  // bits. Bytes 11 AC 2C 20 in hex give sample 18, period 428, command C and parameter 32.
  return {(c[0] & 0xf0) | (c[2] >> 4), (c[0] & 0x0f) << 8 | c[1], c[2] & 0x0f, c[3]};
}

std::vector<int> module_orders(const std::vector<uint8_t>& mod) {
  return {mod.begin() + orders_at, mod.begin() + orders_at + mod.at(song_length_at)};
}

// Lists rows by their place in the played song, so a pattern used twice is reported at both
// places. A period of 0 marks a cell without a new note, and a note whose cell names no sample is
// not matched to an earlier one.
std::vector<int> played_rows_striking(const std::vector<uint8_t>& mod, int channel, const std::vector<int>& samples) {
  std::vector<int> rows;
  const std::vector<int> orders = module_orders(mod);
  for (size_t order = 0; order < orders.size(); ++order)
    for (int row = 0; row < analysis_rows; ++row) {
      const ModuleCell c = module_cell(mod, orders[order], row, channel);
      if (c.period != 0 && std::find(samples.begin(), samples.end(), c.sample) != samples.end())
        rows.push_back(static_cast<int>(order) * analysis_rows + row);
    }
  return rows;
}

// Sums, for each bar, the magnitude in each pitch class and the spectral rise at each row. Frames
// overlap, and each is credited to the row that contains its centre.
std::vector<BarPrint> bar_prints(const SoundtrackRender& r, int bars) {
  std::vector<BarPrint> prints(bars);
  const std::vector<double> window = hann(print_window);
  std::vector<double> last(print_window / 2 + 1, 0.0), now(print_window / 2 + 1);
  std::vector<int> pitch_class(print_window / 2 + 1, -1);
  for (size_t k = 1; k <= print_window / 2; ++k) {
    const double hz = static_cast<double>(k) * r.rate / print_window;
    // Rounds a bin to the nearest semitone and folds octaves together: 440 Hz gives 69, class 9,
    // counting from C as 0. Bins outside the range keep -1 and add nothing to the chroma.
    if (hz >= chroma_lo_hz && hz <= chroma_hi_hz)
      pitch_class[k] = ((static_cast<int>(std::lround(69.0 + 12.0 * std::log2(hz / 440.0))) % 12) + 12) % 12;
  }
  const size_t end = r.row_start.at(std::min<size_t>(bars * analysis_rows_per_bar, r.row_start.size() - 1));
  std::vector<std::complex<double>> x;
  int row = 0;
  for (size_t at = 0; at + print_window <= r.left.size() && at < end; at += print_hop) {
    frame_spectrum(r, at, window, x);
    const size_t centre = at + print_window / 2;
    while (row + 1 < bars * analysis_rows_per_bar && r.row_start[row + 1] <= centre) ++row;
    // A frame centred outside the bars adds to no print, but its spectrum is kept so the next
    // frame's rise is measured against what really came before.
    if (centre < r.row_start[0] || centre >= end) {
      for (size_t k = 0; k < now.size(); ++k) last[k] = std::log1p(flux_compression * std::abs(x[k]));
      continue;
    }
    BarPrint& p = prints[row / analysis_rows_per_bar];
    double flux = 0.0;
    for (size_t k = 1; k < now.size(); ++k) {
      const double magnitude = std::abs(x[k]);
      now[k] = std::log1p(flux_compression * magnitude);
      // Only rises count, so a decaying note does not register as an onset.
      flux += std::max(0.0, now[k] - last[k]);
      // Frames are summed as they sound: a bar whose loud notes repeat another's is the same bar.
      if (pitch_class[k] >= 0) p.chroma[pitch_class[k]] += magnitude;
    }
    p.onsets[row % analysis_rows_per_bar] += flux;
    // The current spectrum becomes the reference for the next frame, and the old buffer is reused
    // because the loop rewrites its bins from 1 up.
    std::swap(last, now);
  }
  return prints;
}

// Pearson correlation, from -1 to 1, unaffected by scale or offset. A constant input, or n of 0,
// gives 0 instead of a division by zero.
double correlation(const double* a, const double* b, size_t n) {
  double ma = 0.0, mb = 0.0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n, mb /= n;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < n; ++i) ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// Measures energy in octave bands starting at 62.5, 125, 250 Hz and so on. The span is copied out
// first, so the filters start from rest and sound before it cannot ring into the figures; from
// must lie within the render.
std::array<double, analysis_octaves> octave_energies(const SoundtrackRender& r, size_t from, size_t to) {
  constexpr double lowest_hz = 62.5;
  std::array<double, analysis_octaves> energies{};
  SoundtrackRender part;
  part.rate = r.rate;
  part.left.assign(r.left.begin() + from, r.left.begin() + std::min(to, r.left.size()));
  part.right.assign(r.right.begin() + from, r.right.begin() + std::min(to, r.right.size()));
  for (int k = 0; k < analysis_octaves; ++k) {
    const double lo = lowest_hz * std::pow(2.0, k);
    // The cap keeps the low-pass corner below half the sample rate: at 44100 Hz the upper edge
    // stops at 19845 Hz.
    const std::vector<float> band = band_passed(part, lo, std::min(2.0 * lo, 0.45 * r.rate));
    energies[k] = energy_between(band, 0, band.size());
  }
  return energies;
}

ModuleSample module_sample(const std::vector<uint8_t>& mod, int sample) {
  size_t data_at = patterns_at;
  int patterns = 0;
  // Sample data follows the highest pattern named in any of the 128 order entries, including those
  // beyond the song length. Looking at just the played orders could place the data too early.
  for (int order = 0; order < 128; ++order) patterns = std::max(patterns, mod.at(orders_at + order) + 1);
  data_at += static_cast<size_t>(patterns) * pattern_bytes;
  const auto word = [&](size_t at) { return mod.at(at) << 8 | mod.at(at + 1); };
  // Samples lie one after another, so the start is found by skipping the lengths of the earlier
  // slots. Lengths are big-endian counts of two-byte words, hence the doubling; slot numbers start
  // at 1.
  for (int slot = 1; slot < sample; ++slot) data_at += 2 * static_cast<size_t>(word(20 + 30 * (slot - 1) + 22));
  const size_t at = 20 + 30 * static_cast<size_t>(sample - 1);
  ModuleSample s;
  s.volume = mod.at(at + 25);
  const int length = 2 * word(at + 22);
  // A loop length of one word is the format's way of saying no loop, so the loop fields then keep
  // their defaults.
  if (word(at + 28) > 1) s.loop_start = 2 * word(at + 26), s.loop_length = 2 * word(at + 28);
  s.data.assign(mod.begin() + data_at, mod.begin() + data_at + length);
  return s;
}

// Finds which whole number of cycles per loop carries the most power, by correlating the loop with
// each candidate. Candidates stay below half the loop length, so a 64-byte loop is tested up to
// 31. A tie keeps the lower count, and 0 means nothing was tested.
int loop_partial_cycles(const ModuleSample& s, int lo_cycles, int hi_cycles) {
  int best = 0;
  double best_power = -1.0;
  for (int c = lo_cycles; c <= hi_cycles && 2 * c < s.loop_length; ++c) {
    std::complex<double> sum = 0.0;
    for (int i = 0; i < s.loop_length; ++i)
      sum += static_cast<double>(s.data.at(s.loop_start + i)) * std::polar(1.0, -2.0 * std::numbers::pi * c * i / s.loop_length);
    if (std::norm(sum) > best_power) best_power = std::norm(sum), best = c;
  }
  return best;
}

// Sums power over half-overlapping frames and returns the part inside the band. The lower edge is
// included and the upper is not, so adjoining bands never count a bin twice. Spans shorter than
// one frame add nothing, and without any power the result is 0.
double power_share(const SoundtrackRender& r, const std::vector<std::pair<size_t, size_t>>& spans, double lo_hz, double hi_hz) {
  const std::vector<double> window = hann(print_window);
  std::vector<std::complex<double>> x;
  double in_band = 0.0, all = 0.0;
  for (const auto& [from, to] : spans)
    for (size_t at = from; at + print_window <= std::min(to, r.left.size()); at += print_window / 2) {
      frame_spectrum(r, at, window, x);
      for (size_t k = 1; k < print_window / 2; ++k) {
        const double hz = static_cast<double>(k) * r.rate / print_window, power = std::norm(x[k]);
        all += power;
        if (hz >= lo_hz && hz < hi_hz) in_band += power;
      }
    }
  return all > 0.0 ? in_band / all : 0.0;
}

// Compares the two passages cell by cell, each framed from its own first row so that equal music
// lines up. Both renders need the same sample rate, or the same cell would stand for different
// frequencies.
double spectrogram_correlation(const SoundtrackRender& a, int a_first_row, const SoundtrackRender& b, int b_first_row, int rows) {
  const std::vector<double> window = hann(print_window);
  const auto frames = [&](const SoundtrackRender& r, int first_row) {
    const size_t from = r.row_start.at(first_row), to = std::min(r.row_start.at(first_row + rows), r.left.size());
    std::vector<double> cells;
    std::vector<std::complex<double>> x;
    for (size_t at = from; at + print_window <= to; at += print_hop) {
      frame_spectrum(r, at, window, x);
      for (size_t k = 1; k < print_window / 2; ++k) {
        const double hz = static_cast<double>(k) * r.rate / print_window;
        if (hz >= spectrogram_lo_hz && hz <= spectrogram_hi_hz) cells.push_back(std::log1p(flux_compression * std::abs(x[k])));
      }
    }
    return cells;
  };
  const std::vector<double> first = frames(a, a_first_row), second = frames(b, b_first_row);
  // Row timing can leave one passage a frame longer, so the comparison runs over the shorter list.
  return correlation(first.data(), second.data(), std::min(first.size(), second.size()));
}

// Compares the energy just after at with that just before: a tenfold rise gives 10 dB. Without a
// full window before at the answer is 0, and the tiny floors keep silence from producing
// infinities.
double band_rise_db(const std::vector<float>& band, size_t at, size_t window) {
  if (at < window) return 0.0;
  const double before = energy_between(band, at - window, at), after = energy_between(band, at, at + window);
  return 10.0 * std::log10(std::max(after, 1e-20) / std::max(before, 1e-20));
}

double rms_dbfs(const SoundtrackRender& r, size_t from, size_t to) {
  double power = 0.0;
  to = std::min(to, r.left.size());
  for (size_t i = from; i < to; ++i) power += 0.5 * (static_cast<double>(r.left[i]) * r.left[i] + static_cast<double>(r.right[i]) * r.right[i]);
  // The floor of 1e-20 is -200 dB, the same value an empty range returns, so both read as silence.
  return to > from ? 10.0 * std::log10(std::max(power / static_cast<double>(to - from), 1e-20)) : -200.0;
}

// Finds the pitch classes that a looped sample sounds, relative to the note it is played at. It
// takes the loop's spectrum, drops weak partials and harmonics of lower voices, and returns the
// rest sorted and without repeats. An unlooped sample gives an empty list.
std::vector<int> sample_pitch_classes(const ModuleSample& s) {
  constexpr double bytes_per_score_cycle = 32.0;
  constexpr double harmonic_tolerance = 0.02;  // twins detuned by a few cycles a loop are the same voice
  if (s.loop_length <= 2) return {};
  std::vector<double> power(s.loop_length / 2, 0.0);
  for (int c = 1; c < s.loop_length / 2; ++c) {
    std::complex<double> sum = 0.0;
    for (int i = 0; i < s.loop_length; ++i)
      sum += static_cast<double>(s.data.at(s.loop_start + i)) * std::polar(1.0, -2.0 * std::numbers::pi * c * i / s.loop_length);
    power[c] = std::norm(sum);
  }
  const double strongest = *std::max_element(power.begin(), power.end());
  std::vector<int> voices, classes;
  for (int c = 1; c < static_cast<int>(power.size()); ++c) {
    if (power[c] < strongest * std::pow(10.0, -analysis_voice_db / 10.0)) continue;
    // Partials are visited from low to high, so a fundamental is known before its harmonics. With
    // a voice at 100 cycles, 201 lies 1 from the second harmonic, within the 4.02 allowed, and is
    // dropped; 150 lies 50 from the nearest multiple and becomes a voice.
    const bool harmonic = std::any_of(voices.begin(), voices.end(), [&](int v) {
      const double k = std::round(static_cast<double>(c) / v);
      return k >= 1.0 && std::abs(c - k * v) <= harmonic_tolerance * c;
    });
    if (harmonic) continue;
    voices.push_back(c);
    // Counts semitones from a wave of 32 bytes per cycle: in a 64-byte loop, 2 cycles give 0 and 3
    // cycles give 7, a fifth above.
    const int semitones = static_cast<int>(std::lround(12.0 * std::log2(c * bytes_per_score_cycle / s.loop_length)));
    const int pc = ((semitones % 12) + 12) % 12;
    if (std::find(classes.begin(), classes.end(), pc) == classes.end()) classes.push_back(pc);
  }
  std::sort(classes.begin(), classes.end());
  return classes;
}

// Writes, for each bar and channel, a line of row:sound entries by following notes, samples and
// volumes through the played rows, without rendering audio. Unlooped samples appear as s and their
// number, looped ones as pitch classes joined by dots, and silence as a dash.
std::vector<BarNotes> bar_notes(const std::vector<uint8_t>& mod, int bars) {
  constexpr int ticks_per_row = 6;  // the module's speed
  constexpr int reference_period = 428;  // the score's C-2, pitch class 0
  std::map<int, std::vector<int>> classes;
  std::map<int, int> default_volume;
  std::map<int, bool> pitched;
  for (int s = 1; s <= 31; ++s) {
    const ModuleSample sample = module_sample(mod, s);
    if (sample.data.empty()) continue;
    classes[s] = sample_pitch_classes(sample);
    pitched[s] = sample.loop_length > 2;
    default_volume[s] = sample.volume;
  }
  struct Voice {
    int sample = 0, volume = 0, period = 0;
    std::string sounding = "-";  // what the channel sounds now
  };
  // Declared outside the row loop, because a held note, its volume and its sample carry over from
  // one bar and pattern to the next.
  std::array<Voice, analysis_channels> voice{};
  // Appended, not prefixed: GCC 12 takes a string inserted at the front for an overlapping copy.
  const auto note_text = [&](int sample, int period) -> std::string {
    if (!pitched[sample]) return std::string("s").append(std::to_string(sample));
    // Halving the period raises the pitch an octave: 214 gives 12 and 428 gives 0. Each class of
    // the sample is then shifted by this amount, and the added 12 keeps negative results in range.
    const int semitone = static_cast<int>(std::lround(12.0 * std::log2(static_cast<double>(reference_period) / period)));
    std::vector<int> pcs;
    for (int c : classes[sample]) pcs.push_back((((semitone + c) % 12) + 12) % 12);
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    std::string text;
    for (int pc : pcs) text.append(text.empty() ? "" : ".").append(std::to_string(pc));
    return text;
  };
  std::vector<BarNotes> out(bars);
  const std::vector<int> orders = module_orders(mod);
  for (int played = 0; played < bars * analysis_rows_per_bar && played < static_cast<int>(orders.size()) * analysis_rows; ++played) {
    const int order = played / analysis_rows, row = played % analysis_rows, bar = played / analysis_rows_per_bar;
    for (int ch = 0; ch < analysis_channels; ++ch) {
      Voice& v = voice[ch];
      const ModuleCell c = module_cell(mod, orders[order], row, ch);
      // A sample number resets the volume even without a note, so this must come before the volume
      // commands below.
      if (c.sample) v.sample = c.sample, v.volume = default_volume[c.sample];
      bool struck = false;
      // A tone portamento's note (3xy, 5xy) is heard as its target: the slide reaches it.
      if (c.period && v.sample && default_volume.count(v.sample)) v.period = c.period, struck = true;
      const int x = c.param >> 4, y = c.param & 0xf;
      if (c.command == 0xC) v.volume = std::min(c.param, 64);
      // The slide acts on each tick but the first, five times a row: parameter 20 hex adds 10, and
      // 04 takes away 20. Commands 5 and 6 carry the same slide in their parameter.
      if (c.command == 0xA || c.command == 0x5 || c.command == 0x6) v.volume = std::clamp(v.volume + (x - y) * (ticks_per_row - 1), 0, 64);
      // The fine slide acts once a row, so it is not multiplied by the ticks.
      if (c.command == 0xE && x == 0xB) v.volume = std::max(0, v.volume - y);
      // A one-shot sounds only on the row it is struck; a looped note holds until the volume is 0.
      std::string now = "-";
      if (v.period && v.volume > 0 && v.sample) now = (pitched[v.sample] || struck) ? note_text(v.sample, v.period) : "-";
      // An entry is added when a note is struck, when the sound changes, or when a bar opens with
      // something sounding, so each bar's line can be read alone. A one-shot struck on row 4 gives
      // its entry there and a dash on row 5, unless another sound follows.
      std::string& line = out[bar][ch];
      if ((struck && now != "-") || now != v.sounding || (row % analysis_rows_per_bar == 0 && now != "-"))
        line.append(line.empty() ? "" : " ").append(std::to_string(row % analysis_rows_per_bar)).append(":").append(now);
      v.sounding = now;
    }
  }
  return out;
}

// Sums power per pitch class over frames that overlap by three quarters. It uses the same semitone
// rounding as bar_prints but squares the magnitudes, so strong partials weigh more here. A range
// shorter than one frame gives zeros.
std::array<double, 12> pitch_class_power(const SoundtrackRender& r, size_t from, size_t to) {
  const std::vector<double> window = hann(print_window);
  std::array<double, 12> power{};
  std::vector<std::complex<double>> x;
  for (size_t at = from; at + print_window <= std::min(to, r.left.size()); at += print_window / 4) {
    frame_spectrum(r, at, window, x);
    for (size_t k = 1; k < print_window / 2; ++k) {
      const double hz = static_cast<double>(k) * r.rate / print_window;
      if (hz < chroma_lo_hz || hz > chroma_hi_hz) continue;
      power[((static_cast<int>(std::lround(69.0 + 12.0 * std::log2(hz / 440.0))) % 12) + 12) % 12] += std::norm(x[k]);
    }
  }
  return power;
}

// Slides two adjoining 50 ms windows over the ending in 5 ms steps and reports the steepest drop
// between them and the first frame quieter than reach_dbfs.
FadeFigures fade_figures(const SoundtrackRender& r, size_t from, double floor_dbfs, double reach_dbfs) {
  const size_t window = static_cast<size_t>(0.05 * r.rate), step = static_cast<size_t>(0.005 * r.rate);
  const auto level = [&](size_t at) { return at >= r.left.size() ? -200.0 : rms_dbfs(r, at, at + window); };
  FadeFigures f;
  // SIZE_MAX means that the level was never reached.
  f.reach_frame = SIZE_MAX;
  // Running one window past the end compares the last sound with the -200 dB beyond it, so music
  // that stops abruptly shows as a large drop.
  for (size_t at = from + window; at < r.left.size() + window; at += step) {
    const double before = level(at - window), after = level(at);
    if (f.reach_frame == SIZE_MAX && after < reach_dbfs) f.reach_frame = at;
    // Once the earlier window is under the floor the search ends, so steps within near-silence do
    // not count as drops. The reach test comes first and can still succeed on this step.
    if (before < floor_dbfs) break;
    if (before - after > f.largest_drop_db) f.largest_drop_db = before - after, f.drop_frame = at;
  }
  return f;
}
