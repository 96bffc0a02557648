#include "audio/module_render.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Loop for ever: past the last order the module continues at its restart position.
constexpr std::int32_t render_repeat_forever = -1;
// libopenmpt's own scale, where 100 keeps a MOD's default LRRL pans at a quarter and three
// quarters: half the Amiga's hard split, wide but easy on headphones.
constexpr std::int32_t render_stereo_separation_percent = 100;
// 8-tap windowed sinc: the samples keep their full, bright bandwidth (as on an A1200, with no
// A500 low-pass) without the aliasing of nearest-sample playback, for about 0.1% of a core.
// libopenmpt's Paula emulation would be the more authentic sound but costs about 2.8% by itself.
constexpr std::int32_t render_interpolation_taps = 8;
// Volume ramping stays at libopenmpt's default: short ramps on note starts and cuts, so the
// synthesised drums do not click.
// No dither: 8-bit samples need none at 16 bits, and silent rows stay digitally silent.
constexpr std::int64_t render_dither_none = 0;
// E8x is effect E with sub-command 8 in the high nibble of the parameter.
constexpr char render_effect_extended[] = "E";
constexpr std::uint8_t render_mark_subcommand = 0x8;

static bool render_is_mark(openmpt_module* module, std::int32_t pattern, std::int32_t row, std::int32_t channel,
                           std::uint8_t* x) {
  const char* effect =
      openmpt_module_format_pattern_row_channel_command(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
  const bool extended = effect && std::strcmp(effect, render_effect_extended) == 0;
  openmpt_free_string(effect);
  if (!extended) return false;
  const std::uint8_t param =
      openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, OPENMPT_MODULE_COMMAND_PARAMETER);
  if ((param >> 4) != render_mark_subcommand) return false;
  *x = param & 0x0f;
  return true;
}

static void render_find_marks(ModuleRender& render) {
  openmpt_module* module = render.module;
  const std::int32_t patterns = openmpt_module_get_num_patterns(module);
  const std::int32_t channels = openmpt_module_get_num_channels(module);
  render.pattern_base.assign(std::max(patterns, 0), 0);
  for (std::int32_t p = 0; p < patterns; ++p) {
    render.pattern_base[p] = static_cast<std::uint32_t>(render.row_marks.size());
    const std::int32_t rows = openmpt_module_get_pattern_num_rows(module, p);
    for (std::int32_t r = 0; r < rows; ++r) {
      RowMarks marks{static_cast<std::uint32_t>(render.mark_x.size()), 0};
      for (std::int32_t c = 0; c < channels; ++c) {
        std::uint8_t x = 0;
        if (!render_is_mark(module, p, r, c, &x)) continue;
        render.mark_x.push_back(x);
        ++marks.count;
      }
      render.row_marks.push_back(marks);
    }
  }
}

bool module_render_open(ModuleRender& render, const void* data, std::size_t size, std::int32_t rate) {
  module_render_close(render);
  int error = OPENMPT_ERROR_OK;
  // Silent log and stored errors: a bad module must not print anything.
  openmpt_module* module = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                              openmpt_error_func_store, nullptr, &error, nullptr, nullptr);
  if (!module) return false;
  openmpt_module_set_repeat_count(module, render_repeat_forever);
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT,
                                  render_stereo_separation_percent);
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                  render_interpolation_taps);
  openmpt_module_ctl_set_integer(module, "dither", render_dither_none);
  render.module = module;
  render.rate = rate;
  render_find_marks(render);
  return true;
}

void module_render_close(ModuleRender& render) {
  if (render.module) openmpt_module_destroy(render.module);
  render = ModuleRender{};
}

void module_render_rewind(ModuleRender& render) {
  if (!render.module) return;
  openmpt_module_set_position_order_row(render.module, 0, 0);
  render.order = render.row = render.pattern = -1;
}

static void render_report_row(ModuleRender& render, std::size_t frame, RenderMarkProc on_mark, void* user) {
  const std::int32_t pattern = render.pattern;
  if (render.row < 0 || pattern < 0 || pattern >= static_cast<std::int32_t>(render.pattern_base.size())) return;
  const std::size_t index = render.pattern_base[pattern] + static_cast<std::size_t>(render.row);
  const std::size_t end = pattern + 1 < static_cast<std::int32_t>(render.pattern_base.size())
                              ? render.pattern_base[pattern + 1]
                              : render.row_marks.size();
  if (index >= end) return;
  const RowMarks marks = render.row_marks[index];
  for (std::uint32_t i = 0; i < marks.count; ++i) {
    on_mark(user, RenderMark{frame, render.order, render.row, render.mark_x[marks.first + i]});
  }
}

void module_render_read(ModuleRender& render, std::int16_t* out, std::size_t frames, RenderMarkProc on_mark,
                        void* user) {
  std::size_t done = 0;
  if (render.module) {
    while (done < frames) {
      const std::size_t block = std::min(render_block_frames, frames - done);
      const std::size_t got =
          openmpt_module_read_interleaved_stereo(render.module, render.rate, block, out + 2 * done);
      if (got == 0) break;
      const std::int32_t order = openmpt_module_get_current_order(render.module);
      const std::int32_t row = openmpt_module_get_current_row(render.module);
      if (order != render.order || row != render.row) {
        render.order = order;
        render.row = row;
        render.pattern = openmpt_module_get_current_pattern(render.module);
        // The row began somewhere in this sub-block; the middle is at most half a block off.
        render_report_row(render, done + got / 2, on_mark, user);
      }
      done += got;
    }
  }
  std::memset(out + 2 * done, 0, (frames - done) * 2 * sizeof(std::int16_t));
}

namespace {
struct MarkTimes {
  std::vector<double>* times;
  double rate;       // frames per second
  long chunk_start;  // frames rendered before the current chunk
};
}  // namespace

static void render_collect_time(void* user, const RenderMark& mark) {
  auto* collect = static_cast<MarkTimes*>(user);
  const double seconds = static_cast<double>(collect->chunk_start + static_cast<long>(mark.frame)) / collect->rate;
  // A row marked on two channels is one beat.
  if (collect->times->empty() || collect->times->back() != seconds) collect->times->push_back(seconds);
}

std::vector<double> module_render_mark_times(ModuleRender& render, double until_seconds) {
  // Decoded in chunks of this many frames; marks come back as offsets inside each.
  constexpr std::size_t chunk_frames = 4096;
  std::vector<double> times;
  if (!render.module) return times;
  std::vector<std::int16_t> scratch(chunk_frames * 2);
  module_render_rewind(render);
  MarkTimes collect{&times, static_cast<double>(render.rate), 0};
  const long total = std::lround(until_seconds * render.rate);
  while (collect.chunk_start < total) {
    module_render_read(render, scratch.data(), chunk_frames, render_collect_time, &collect);
    collect.chunk_start += static_cast<long>(chunk_frames);
  }
  return times;
}
