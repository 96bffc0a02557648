// The embedded soundtrack rendered offline, as the device tests compare what was heard against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/embedded.h"
#include "audio/module_render.h"

// The first `seconds` of the soundtrack from order 0 row 0, interleaved stereo at `rate` frames/s;
// empty if the module would not open.
inline std::vector<std::int16_t> soundtrack_opening(double seconds, int rate = music_rate) {
  ModuleRender render;
  if (!module_render_open(render, soundtrack, soundtrack_len, rate)) return {};
  std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(seconds * rate));
  module_render_read(render, samples.data(), samples.size() / 2, [](void*, const RenderMark&) {}, nullptr);
  module_render_close(render);
  return samples;
}
