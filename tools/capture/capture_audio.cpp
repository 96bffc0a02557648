/*
 * Renders a stretch of the embedded soundtrack as PCM through one module renderer held for the
 * whole program. capture_audio_open has to succeed before marks or samples are asked for; each
 * render then rewinds and reads forward from the beginning.
 */
#include "capture_audio.h"

#include "assets/embedded.h"
#include "audio/module_render.h"

#include <algorithm>
#include <cmath>

// The music before a capture's start is decoded and dropped in chunks of this many frames.
constexpr std::size_t capture_chunk_frames = 4096;

static ModuleRender capture_module;

static void ignore_mark(void*, const RenderMark&) {}

bool capture_audio_open() {
  return module_render_open(capture_module, soundtrack, soundtrack_len);
}

std::vector<double> capture_audio_marks(double until_seconds) {
  return module_render_mark_times(capture_module, until_seconds);
}

void capture_audio_render(double from_seconds, long frames, std::int16_t* stereo) {
  std::vector<std::int16_t> scratch(capture_chunk_frames * 2);
  module_render_rewind(capture_module);
  // Rounded to the nearest frame: 0.5 s gives 22050 at 44100 Hz, dropped as five chunks of 4096
  // and one of 1570.
  long skip = std::lround(from_seconds * music_rate);
  while (skip > 0) {
    const long n = std::min<long>(skip, static_cast<long>(capture_chunk_frames));
    module_render_read(capture_module, scratch.data(), static_cast<std::size_t>(n), ignore_mark, nullptr);
    skip -= n;
  }
  module_render_read(capture_module, stereo, static_cast<std::size_t>(frames), ignore_mark, nullptr);
}
