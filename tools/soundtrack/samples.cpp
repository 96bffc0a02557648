// Synthesis of the ten instruments. Pitched instruments are sums of sines whose phases are exact
// integer fractions of their loop, so a loop repeats bit for bit and never clicks; one-shot sounds
// start at zero (the first word is what a tracker repeats after a one-shot ends) and fade to zero.
#include "samples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Paula's clock divided by two (PAL): a note of period p plays its sample at this / p samples per second.
constexpr double paula_hz = 3546895.0;
// The periods at which the score plays each one-shot, so that envelopes come out in real seconds.
constexpr int period_c3 = 214;
constexpr int period_a3 = 127;
constexpr int period_b3 = 113;
constexpr int period_a1 = 508;
constexpr int period_a2 = 254;
constexpr int period_c2 = 428;

// Peak of every sample after normalising, as a fraction of 8-bit full scale.
constexpr double sample_peak = 0.97;
// 2.5 dB under the other samples' peak: the saw sits under the fifths, which take its lines after the first chorus,
// so the last chorus lifts over the first.
constexpr double lead_peak = sample_peak * 0.75;
// Every one-shot ends with a linear fade this long, seconds.
constexpr double tail_fade_s = 0.006;
// Fixed seed of the noise generator: the noise is part of the composition.
constexpr uint32_t noise_seed = 0x48414c43u;

// Byte lengths; the fifths' attack takes whatever the module has left.
constexpr int kick_bytes = 4000;
constexpr int snare_bytes = 5000;
constexpr int hat_bytes = 2000;
constexpr int crash_bytes = 12000;  // the next hit cuts it within a few rows anyway
constexpr int bass_attack_bytes = 3008;
constexpr int bass_loop_bytes = 128;
constexpr int chord_attack_bytes = 1280;
constexpr int chord_loop_bytes = 3584;  // 112 cycles of the root: fine enough steps to temper the tenth
constexpr int lead_attack_bytes = 1024;
constexpr int lead_loop_bytes = 4096;
constexpr int bell_attack_bytes = 2048;
constexpr int bell_loop_bytes = 2048;
constexpr int fifths_loop_bytes = 4096;
constexpr int fifths_attack_bytes = samples_total_bytes - fifths_loop_bytes - kick_bytes - snare_bytes - hat_bytes - crash_bytes -
                            (bass_attack_bytes + bass_loop_bytes) - 2 * (chord_attack_bytes + chord_loop_bytes) -
                            (lead_attack_bytes + lead_loop_bytes) - (bell_attack_bytes + bell_loop_bytes);
static_assert(fifths_attack_bytes > 4000 && fifths_attack_bytes % 2 == 0);

// One period of the pitched reference: 32 samples at C-2 (period 428) is the score's C.
constexpr int reference_cycle = 32;

constexpr double two_pi = 2.0 * std::numbers::pi;

struct Noise {
  uint32_t state = noise_seed;
  double next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<double>(state) / 2147483648.0 - 1.0;
  }
};

struct OnePoleHighpass {
  double a, x1 = 0.0, y1 = 0.0;
  OnePoleHighpass(double cutoff_hz, double rate_hz) {
    const double rc = 1.0 / (two_pi * cutoff_hz);
    a = rc / (rc + 1.0 / rate_hz);
  }
  double step(double x) {
    y1 = a * (y1 + x - x1);
    x1 = x;
    return y1;
  }
};

// sin of 2π·cycles·n/length with the phase reduced exactly, so the result repeats every length samples.
double exact_sine(int64_t n, int64_t cycles, int64_t length) {
  const int64_t index = (n * cycles) % length;
  return std::sin(two_pi * static_cast<double>(index) / static_cast<double>(length));
}

double rate_of(int period) { return paula_hz / period; }

std::vector<int8_t> quantize(std::vector<double> wave, bool one_shot, double rate_hz, double peak_fraction = sample_peak) {
  if (one_shot) {
    const int fade = std::min<int>(wave.size(), static_cast<int>(tail_fade_s * rate_hz));
    for (int i = 0; i < fade; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / fade;
  }
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::abs(v));
  std::vector<int8_t> out(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    const long v = std::lround(wave[i] / peak * peak_fraction * 127.0);
    out[i] = static_cast<int8_t>(std::clamp<long>(v, -128, 127));
  }
  if (one_shot) out[0] = out[1] = 0;
  return out;
}

// A falling sine with a click on top: the body of both the kick and the crash-kick.
double kick_voice(double t, double& phase, double rate_hz, Noise& noise) {
  constexpr double start_hz = 170.0, end_hz = 52.0, sweep_s = 0.04, decay_s = 0.11, click_s = 0.0015, click_level = 0.08;
  const double hz = end_hz + (start_hz - end_hz) * std::exp(-t / sweep_s);
  phase += two_pi * hz / rate_hz;
  const double body = std::sin(phase) * std::exp(-t / decay_s);
  const double click = click_level * noise.next() * std::exp(-t / click_s);
  return std::tanh(1.6 * (body + click));
}

std::vector<int8_t> make_kick(Noise& noise) {
  const double rate = rate_of(period_c3);
  std::vector<double> w(kick_bytes);
  double phase = 0.0;
  for (int n = 0; n < kick_bytes; ++n) w[n] = kick_voice(n / rate, phase, rate, noise);
  return quantize(w, true, rate);
}

std::vector<int8_t> make_snare(Noise& noise) {
  constexpr double tone_hz = 190.0, overtone_hz = 335.0, tone_decay_s = 0.05, noise_decay_s = 0.085;
  constexpr double noise_highpass_hz = 1200.0, tone_level = 0.7, noise_level = 1.0, drive = 1.8;
  constexpr double snap_s = 0.004, snap_level = 1.2;  // the stick's crack: an edge for fills to cut in with
  const double rate = rate_of(period_c3);
  OnePoleHighpass hp(noise_highpass_hz, rate);
  std::vector<double> w(snare_bytes);
  for (int n = 0; n < snare_bytes; ++n) {
    const double t = n / rate;
    const double tone = std::sin(two_pi * tone_hz * t) + 0.5 * std::sin(two_pi * overtone_hz * t);
    const double rattle = hp.step(noise.next());
    w[n] = std::tanh(drive * (tone_level * tone * std::exp(-t / tone_decay_s) +
                              rattle * (noise_level * std::exp(-t / noise_decay_s) + snap_level * std::exp(-t / snap_s))));
  }
  return quantize(w, true, rate);
}

std::vector<int8_t> make_hat(Noise& noise) {
  constexpr double highpass_hz = 6500.0, decay_s = 0.016;
  const double rate = rate_of(period_b3);
  OnePoleHighpass hp1(highpass_hz, rate), hp2(highpass_hz, rate);
  std::vector<double> w(hat_bytes);
  for (int n = 0; n < hat_bytes; ++n) w[n] = hp2.step(hp1.step(noise.next())) * std::exp(-n / rate / decay_s);
  return quantize(w, true, rate);
}

// The downbeat hit: a kick under a metallic cymbal of detuned square partials and bright noise.
std::vector<int8_t> make_crash(Noise& noise) {
  constexpr double partials_hz[] = {587.0, 845.0, 1174.0, 1533.0, 1870.0, 2411.0};
  constexpr double highpass_hz = 3000.0, decay_s = 0.28, metal_level = 0.35, noise_level = 0.45, kick_level = 0.85;
  constexpr double strike_s = 0.003, strike_level = 1.4;  // the stick on the bell: a hit first, then the wash
  const double rate = rate_of(period_a3);
  OnePoleHighpass hp1(highpass_hz, rate), hp2(highpass_hz, rate);
  std::vector<double> w(crash_bytes);
  double phase = 0.0;
  for (int n = 0; n < crash_bytes; ++n) {
    const double t = n / rate;
    double metal = 0.0;
    for (double hz : partials_hz) metal += std::fmod(hz * t, 1.0) < 0.5 ? 1.0 : -1.0;
    const double cymbal = hp2.step(hp1.step(metal_level * metal / 6.0 + noise_level * noise.next()));
    w[n] = kick_level * kick_voice(t, phase, rate, noise) + cymbal * (std::exp(-t / decay_s) + strike_level * std::exp(-t / strike_s));
  }
  return quantize(w, true, rate);
}

// A saw whose brightness closes over the attack and then holds (fixed harmonics in the loop); also the figures' pluck.
std::vector<int8_t> make_bass() {
  constexpr int cycle = 2 * reference_cycle;  // one octave under the other instruments at the same period
  constexpr int harmonics = 20;
  constexpr double open_cutoff = 14.0, closed_cutoff = 3.0, close_s = 0.07, fundamental_boost = 2.2;
  static_assert(bass_attack_bytes % cycle == 0 && bass_loop_bytes % cycle == 0);
  const double rate = rate_of(period_a1);
  const int total = bass_attack_bytes + bass_loop_bytes;
  std::vector<double> w(total);
  for (int n = 0; n < total; ++n) {
    const double t = std::min(n, bass_attack_bytes) / rate;
    const double cutoff = closed_cutoff + (open_cutoff - closed_cutoff) * std::exp(-t / close_s);
    double v = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
      const double gain = (k == 1 ? fundamental_boost : 1.0) / k / (1.0 + std::pow(k / cutoff, 4.0));
      v += gain * exact_sine(n, k, cycle);
    }
    w[n] = v;
  }
  return quantize(w, false, rate);
}

// An open-voiced triad (root, fifth, octave, tenth). Each voice has a quieter twin detuned by its own
// number of cycles per loop, so the voices beat at different rates and the chord shimmers instead of
// throbbing as one. Voices are counted in cycles per loop, so the loop is exactly periodic. The tenth
// is tempered, not pure: the lead plays the period table's tempered notes over it, and a pure third
// sits 14-16 cents away from those (a beating on every held lead note).
std::vector<int8_t> make_chord(bool minor) {
  constexpr int root_cycles = chord_loop_bytes / reference_cycle;  // 112
  // 112 * 2^(15/12) = 266.4 and 112 * 2^(16/12) = 282.2, rounded to the whole cycles that sit within
  // 5 cents of every third the lead and the bell play over the chords, periods rounded as they are.
  constexpr int minor_tenth_cycles = 266, major_tenth_cycles = 282;
  const int voices[] = {root_cycles, root_cycles * 3 / 2, root_cycles * 2, minor ? minor_tenth_cycles : major_tenth_cycles};
  constexpr double voice_gain[] = {1.0, 0.8, 0.7, 0.6};
  constexpr int twin_detune[] = {1, -2, 3, -5};  // cycles per loop: 1 is 1.9 Hz of beating at A-1
  constexpr double twin_gain = 0.45;
  constexpr double brightness_cycles = 6.5 * root_cycles, attack_s = 0.09;
  constexpr int64_t phase_scatter[] = {97, 389, 911};  // samples of offset by partial, voice and twin
  constexpr int max_cycles = chord_loop_bytes / 2 - 100;  // stay clear of the sample's Nyquist limit
  const double rate = rate_of(period_a1);
  const int total = chord_attack_bytes + chord_loop_bytes;
  std::vector<double> w(total);
  for (int n = 0; n < total; ++n) {
    double v = 0.0;
    for (int i = 0; i < 4; ++i) {
      for (int twin = 0; twin < 2; ++twin) {
        const int c = voices[i] + twin * twin_detune[i];
        for (int k = 1; k * c < max_cycles; ++k) {
          const double gain = (twin ? twin_gain : 1.0) * voice_gain[i] / std::pow(k, 1.2) /
                              (1.0 + std::pow(k * c / brightness_cycles, 2.0));
          // Each partial starts at its own phase, so they never all peak together: the chord sounds
          // louder for the same peak sample.
          const int64_t spread = (phase_scatter[0] * k * k + phase_scatter[1] * i + phase_scatter[2] * twin) % chord_loop_bytes;
          v += gain * exact_sine(n - chord_attack_bytes + 64 * chord_loop_bytes + spread, k * c, chord_loop_bytes);
        }
      }
    }
    const double t = std::min(n, chord_attack_bytes) / rate;
    const double swell = std::min(1.0, t / attack_s);
    w[n] = v * swell * swell * (3.0 - 2.0 * swell);
  }
  return quantize(w, false, rate);
}

// A bell an octave over the lead at the same period: the intro's arpeggios, the grooves' figures
// and the choruses' gallop. A bright strike whose upper and inharmonic partials die over
// the attack, then a loop of the fundamental and its twelfth (the third partial, as strong), so held
// notes keep singing and every note carries its fifth: a colour of its own next to the saw lead.
std::vector<int8_t> make_bell() {
  constexpr int cycles = bell_loop_bytes / (reference_cycle / 2);  // 128 per loop
  constexpr int attack_partials[] = {cycles,  2 * cycles,          3 * cycles,          cycles * 276 / 100,
                                     cycles * 540 / 100, cycles * 680 / 100, cycles * 790 / 100};
  constexpr double attack_gain[] = {0.3, 0.2, 0.1, 0.6, 0.4, 0.3, 0.25};
  constexpr double body_gain[] = {1.0, 0.2, 1.0};  // first three partials
  // A slow swell of the body, one cycle per loop (7-10 Hz at the hook's notes), like a vibraphone's motor.
  constexpr double tremolo_depth = 0.15;
  constexpr double strike_decay_bytes = 500.0;
  constexpr int64_t strike_phase_step = 331;  // samples of offset between the strike's partials
  const int total = bell_attack_bytes + bell_loop_bytes;
  std::vector<double> w(total);
  for (int n = 0; n < total; ++n) {
    const int64_t m = n - bell_attack_bytes + 64 * bell_loop_bytes;  // phase measured from the loop start
    double body = 0.0;
    for (int k = 0; k < 3; ++k) body += body_gain[k] * exact_sine(m, (k + 1) * cycles, bell_loop_bytes);
    body *= 1.0 + tremolo_depth * exact_sine(m, 1, bell_loop_bytes);
    double strike = 0.0;
    if (n < bell_attack_bytes) {
      for (size_t k = 0; k < std::size(attack_partials); ++k)
        strike += attack_gain[k] * exact_sine(m + strike_phase_step * static_cast<int64_t>(k), attack_partials[k], bell_loop_bytes) *
                  std::exp(-n / strike_decay_bytes * (1.0 + k));
      // The strike's partials start at scattered phases (a lower peak, so a louder body) and hand over
      // to the body by the loop start, so the loop sees the body alone.
      strike *= 0.5 + 0.5 * std::cos(std::numbers::pi * n / bell_attack_bytes);
    }
    w[n] = body + strike;
  }
  return quantize(w, false, rate_of(period_a2));
}

// Saw-and-square lead with a quiet second oscillator one cycle per loop sharp: a gentle chorus, not a
// wobble; brightness settles over the attack.
std::vector<int8_t> make_lead() {
  constexpr int cycles = lead_loop_bytes / reference_cycle;  // 128 per loop
  constexpr int harmonics = 14;
  constexpr double open_cutoff = 11.0, held_cutoff = 6.0, settle_s = 0.06, second_level = 0.3;
  const double rate = rate_of(period_a2);
  const int total = lead_attack_bytes + lead_loop_bytes;
  std::vector<double> w(total);
  for (int n = 0; n < total; ++n) {
    const double t = std::min(n, lead_attack_bytes) / rate;
    const double cutoff = held_cutoff + (open_cutoff - held_cutoff) * std::exp(-t / settle_s);
    const int64_t m = n - lead_attack_bytes + 64 * lead_loop_bytes;  // phase measured from the loop start
    double v = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
      const double gain = (k % 2 ? 1.0 : 0.45) / k / (1.0 + std::pow(k / cutoff, 2.0));
      v += gain * (exact_sine(m, k * cycles, lead_loop_bytes) + second_level * exact_sine(m, k * (cycles + 1), lead_loop_bytes));
    }
    w[n] = v;
  }
  return quantize(w, false, rate, lead_peak);
}

// A plucked dyad, a root and its fifth (each a few harmonics), at the score's pitch: the build-up's
// riser slides it up, and after the chorus the lead and channel 3's figures play on it, so the second
// half's lines sound a fifth over every note. Darker than the saw (its harmonics close early), so the
// hook comes back on a voice of its own, and driven, so it sits as loud. The pluck is brightness alone (its partials close over
// the first tenth of a second), not level, so the body sits as near full scale as the saw's; the rest
// of the attack is the loop's body, so the hand-over is seamless.
std::vector<int8_t> make_fifths() {
  constexpr int root_cycles = fifths_loop_bytes / reference_cycle;  // 128 per loop
  constexpr int fifth_cycles = root_cycles * 3 / 2;
  constexpr int harmonics = 10;
  constexpr double fifth_level = 1.0, held_cutoff = 2.5, pluck_cutoff = 8.0, pluck_s = 0.08;
  constexpr int64_t phase_step = 389;  // samples of offset between partials: a lower peak, so a louder body
  constexpr double drive = 0.9;  // saturation: a denser body for the same peak
  static_assert(root_cycles % 2 == 0 && fifths_loop_bytes % reference_cycle == 0);
  const double rate = rate_of(period_c2);
  const int total = fifths_attack_bytes + fifths_loop_bytes;
  std::vector<double> w(total);
  for (int n = 0; n < total; ++n) {
    const double t = n < fifths_attack_bytes ? n / rate : 1e9;
    const double cutoff = held_cutoff + (pluck_cutoff - held_cutoff) * std::exp(-t / pluck_s);
    const int64_t m = n - fifths_attack_bytes + 64 * static_cast<int64_t>(fifths_loop_bytes);  // phase from the loop start
    double v = 0.0;
    for (int k = 1; k <= harmonics; ++k) {
      const double gain = 1.0 / k / (1.0 + std::pow(k / cutoff, 2.0));
      v += gain * (exact_sine(m + phase_step * k * k, k * root_cycles, fifths_loop_bytes) +
                   fifth_level * exact_sine(m + phase_step * (k * k + 1), k * fifth_cycles, fifths_loop_bytes));
    }
    w[n] = std::tanh(drive * v);
  }
  return quantize(w, false, rate);
}

ModSample one_shot(std::string name, std::vector<int8_t> data, int volume) {
  return {std::move(name), std::move(data), volume, 0, 0};
}

ModSample looped(std::string name, std::vector<int8_t> data, int volume, int loop_start) {
  const int length = static_cast<int>(data.size()) - loop_start;
  return {std::move(name), std::move(data), volume, loop_start, length};
}

}  // namespace

std::vector<ModSample> samples_synthesize() {
  Noise noise;
  std::vector<ModSample> s;
  s.push_back(one_shot("kick", make_kick(noise), 64));
  s.push_back(one_shot("snare", make_snare(noise), 64));
  s.push_back(one_shot("hihat", make_hat(noise), 40));
  s.push_back(one_shot("crash+kick", make_crash(noise), 64));
  s.push_back(looped("bass", make_bass(), 32, bass_attack_bytes));
  s.push_back(looped("pad minor", make_chord(true), 48, chord_attack_bytes));
  s.push_back(looped("pad major", make_chord(false), 48, chord_attack_bytes));
  s.push_back(looped("lead", make_lead(), 32, lead_attack_bytes));
  s.push_back(looped("bell", make_bell(), 48, bell_attack_bytes));
  s.push_back(looped("fifths", make_fifths(), 40, fifths_attack_bytes));
  return s;
}
