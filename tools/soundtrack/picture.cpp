// halcyra-soundtrack-picture MOD OUT.png: renders the module offline through libopenmpt and draws
// its waveform over time, with the order list's patterns along the top and every beat mark (E8x)
// as a tick on the time axis at the time the module's tempo puts it; each order is labelled with its
// integrated loudness, so the piece's energy arc reads off the top, and with the instrument channel 4
// (the hook's) plays, which that channel's sample memory changes between the two halves.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis.h"

namespace {

constexpr int render_hz = 44100;
constexpr double row_seconds = 15.0 / 146.0;  // speed 6 at tempo 146
constexpr int width_px = 1800;
constexpr int height_px = 440;
constexpr double margin_left_px = 60.0, margin_right_px = 20.0;
constexpr double wave_top_px = 70.0, wave_bottom_px = 350.0;
constexpr double mark_top_px = 362.0, mark_bottom_px = 392.0;
constexpr double seconds_tick = 10.0;
constexpr double font_px = 13.0;

// Header offsets of the "M.K." form.
constexpr size_t song_length_at = 950, order_list_at = 952, patterns_at = 1084;
constexpr int pattern_bytes = 1024, row_bytes = 16, cell_bytes = 4, channels = 4;
constexpr size_t sample_names_at = 20, sample_header_bytes = 30, sample_name_bytes = 22;

struct Mark {
  int order, row;
};

std::vector<Mark> marks_of(const std::vector<uint8_t>& mod) {
  std::vector<Mark> marks;
  for (int order = 0; order < mod.at(song_length_at); ++order) {
    const int pattern = mod.at(order_list_at + order);
    for (int row = 0; row < 64; ++row)
      for (int ch = 0; ch < channels; ++ch) {
        const size_t cell = patterns_at + pattern * pattern_bytes + row * row_bytes + ch * cell_bytes;
        if ((mod.at(cell + 2) & 0x0f) == 0x0e && (mod.at(cell + 3) >> 4) == 8) marks.push_back({order, row});
      }
  }
  return marks;
}

// The sample the lead channel (4) strikes its first note with in each order; notes without a sample
// number play the channel's last one, so the choice carries over from order to order. 0 when silent.
std::vector<int> lead_samples_of(const std::vector<uint8_t>& mod) {
  constexpr int lead_channel = 3;
  std::vector<int> first_struck;
  int current = 0;
  for (int order = 0; order < mod.at(song_length_at); ++order) {
    const int pattern = mod.at(order_list_at + order);
    int struck = 0;
    for (int row = 0; row < 64; ++row) {
      const size_t cell = patterns_at + pattern * pattern_bytes + row * row_bytes + lead_channel * cell_bytes;
      const int sample = (mod.at(cell) & 0xf0) | (mod.at(cell + 2) >> 4);
      const int period = (mod.at(cell) & 0x0f) << 8 | mod.at(cell + 1);
      if (sample) current = sample;
      if (period && !struck) struck = current;
    }
    first_struck.push_back(struck);
  }
  return first_struck;
}

std::string sample_name(const std::vector<uint8_t>& mod, int sample) {
  const auto from = mod.begin() + sample_names_at + (sample - 1) * sample_header_bytes;
  std::string name(from, from + sample_name_bytes);
  return name.substr(0, name.find('\0'));
}

const char* section_name(int pattern) {
  switch (pattern) {
    case 0: return "ending";
    case 1: return "groove";
    case 2: return "intro";
    case 3: return "build-up";
    case 4: return "groove + fill";
    case 5: return "chorus";
    default: return "";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: halcyra-soundtrack-picture MOD OUT.png\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> mod((std::istreambuf_iterator<char>(in)), {});
  if (mod.size() < patterns_at) {
    std::cerr << "halcyra-soundtrack-picture: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<float> mono;
  const int orders = mod[song_length_at];
  std::vector<double> order_lufs;
  try {
    const SoundtrackRender r = soundtrack_render(mod, render_hz);
    for (size_t i = 0; i < r.left.size(); ++i) mono.push_back(0.5f * (r.left[i] + r.right[i]));
    for (int order = 0; order < orders; ++order)
      order_lufs.push_back(loudness_lufs(r, {rows_span(r, order * 64, (order + 1) * 64)}));
  } catch (const std::exception& e) {
    std::cerr << "halcyra-soundtrack-picture: " << e.what() << "\n";
    return 1;
  }
  const double seconds = orders * 64 * row_seconds;
  const double plot_w = width_px - margin_left_px - margin_right_px;
  const auto x_of = [&](double t) { return margin_left_px + plot_w * t / seconds; };
  const double mid = 0.5 * (wave_top_px + wave_bottom_px), half = 0.5 * (wave_bottom_px - wave_top_px);

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_px, height_px);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.07, 0.07, 0.10);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, font_px);

  cairo_set_source_rgb(cr, 0.85, 0.85, 0.9);
  cairo_move_to(cr, margin_left_px, 22.0);
  cairo_show_text(cr, "Halcyra soundtrack: waveform rendered by libopenmpt; red ticks are the beat marks (E81), grey lines the orders, "
                  "gold each order's loudness (LUFS), green the instrument channel 4 (the hook's) plays");

  // Orders: a line at each start, the pattern number and its part of the piece above.
  const std::vector<int> lead_samples = lead_samples_of(mod);
  for (int order = 0; order < orders; ++order) {
    const double x = x_of(order * 64 * row_seconds);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.36);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, std::floor(x) + 0.5, wave_top_px - 22.0);
    cairo_line_to(cr, std::floor(x) + 0.5, mark_bottom_px);
    cairo_stroke(cr);
    const int pattern = mod[order_list_at + order];
    cairo_set_source_rgb(cr, 0.75, 0.75, 0.8);
    cairo_move_to(cr, x + 4.0, wave_top_px - 26.0);
    cairo_show_text(cr, std::to_string(pattern).c_str());
    cairo_set_source_rgb(cr, 0.55, 0.6, 0.7);
    cairo_move_to(cr, x + 4.0, wave_top_px - 10.0);
    cairo_show_text(cr, section_name(pattern));
    char lufs[16];
    std::snprintf(lufs, sizeof lufs, "%.1f", order_lufs[order]);
    cairo_set_source_rgb(cr, 0.95, 0.8, 0.45);
    cairo_move_to(cr, x + 4.0, wave_top_px + 6.0);
    cairo_show_text(cr, lufs);
    if (lead_samples[order]) {
      cairo_set_source_rgb(cr, 0.6, 0.85, 0.6);
      cairo_move_to(cr, x + 4.0, wave_top_px + 22.0);
      cairo_show_text(cr, sample_name(mod, lead_samples[order]).c_str());
    }
  }

  // Waveform: the extremes and the RMS of each pixel column's stretch of samples.
  const size_t per_px = std::max<size_t>(1, static_cast<size_t>(seconds * render_hz / plot_w));
  for (int px = 0; px < static_cast<int>(plot_w); ++px) {
    const size_t from = px * per_px;
    if (from >= mono.size()) break;
    const size_t to = std::min(mono.size(), from + per_px);
    float lo = 0.0f, hi = 0.0f;
    double energy = 0.0;
    for (size_t i = from; i < to; ++i) {
      lo = std::min(lo, mono[i]);
      hi = std::max(hi, mono[i]);
      energy += mono[i] * mono[i];
    }
    const double rms = std::sqrt(energy / (to - from));
    const double x = margin_left_px + px + 0.5;
    cairo_set_source_rgb(cr, 0.25, 0.55, 0.85);
    cairo_move_to(cr, x, mid - hi * half);
    cairo_line_to(cr, x, mid - lo * half + 1.0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.6, 0.85, 1.0);
    cairo_move_to(cr, x, mid - rms * half);
    cairo_line_to(cr, x, mid + rms * half + 1.0);
    cairo_stroke(cr);
  }

  // Beat marks on the time axis.
  const std::vector<Mark> marks = marks_of(mod);
  cairo_set_source_rgb(cr, 1.0, 0.3, 0.25);
  for (const Mark& m : marks) {
    const double x = std::floor(x_of((m.order * 64 + m.row) * row_seconds)) + 0.5;
    cairo_move_to(cr, x, mark_top_px);
    cairo_line_to(cr, x, mark_bottom_px);
    cairo_stroke(cr);
  }

  // Seconds axis.
  cairo_set_source_rgb(cr, 0.75, 0.75, 0.8);
  for (double t = 0.0; t <= seconds; t += seconds_tick) {
    const double x = std::floor(x_of(t)) + 0.5;
    cairo_move_to(cr, x, mark_bottom_px + 2.0);
    cairo_line_to(cr, x, mark_bottom_px + 8.0);
    cairo_stroke(cr);
    char label[16];
    std::snprintf(label, sizeof label, "%.0f s", t);
    cairo_move_to(cr, x - 10.0, mark_bottom_px + 24.0);
    cairo_show_text(cr, label);
  }
  char summary[128];
  std::snprintf(summary, sizeof summary, "%zu beat marks, %d orders, %.2f s at 146 BPM", marks.size(), orders, seconds);
  cairo_move_to(cr, width_px - margin_right_px - 320.0, mark_bottom_px + 40.0);
  cairo_show_text(cr, summary);

  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::cerr << "halcyra-soundtrack-picture: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
