#include "tools/capture/capture_audio.h"

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "audio/music.h"

#include <algorithm>
#include <cmath>

// Decoded in chunks of this many frames; marks come back as offsets inside each.
constexpr std::size_t capture_chunk_frames = 4096;

static ModuleRender capture_module;

struct MarkCollector {
  std::vector<double>* marks;
  long chunk_start;  // frames rendered before the current chunk
};

static void collect_mark(void* user, const RenderMark& mark) {
  auto* collector = static_cast<MarkCollector*>(user);
  const double seconds = static_cast<double>(collector->chunk_start + static_cast<long>(mark.frame)) / music_rate;
  // A row marked on two channels is one beat.
  if (collector->marks->empty() || collector->marks->back() != seconds) collector->marks->push_back(seconds);
}

static void ignore_mark(void*, const RenderMark&) {}

bool capture_audio_open() {
  return module_render_open(capture_module, soundtrack, soundtrack_len);
}

std::vector<double> capture_audio_marks(double until_seconds) {
  std::vector<double> marks;
  std::vector<std::int16_t> scratch(capture_chunk_frames * 2);
  module_render_rewind(capture_module);
  const long total = std::lround(until_seconds * music_rate);
  MarkCollector collector{&marks, 0};
  while (collector.chunk_start < total) {
    module_render_read(capture_module, scratch.data(), capture_chunk_frames, collect_mark, &collector);
    collector.chunk_start += static_cast<long>(capture_chunk_frames);
  }
  return marks;
}

void capture_audio_render(double from_seconds, long frames, std::int16_t* stereo) {
  std::vector<std::int16_t> scratch(capture_chunk_frames * 2);
  module_render_rewind(capture_module);
  long skip = std::lround(from_seconds * music_rate);
  while (skip > 0) {
    const long n = std::min<long>(skip, static_cast<long>(capture_chunk_frames));
    module_render_read(capture_module, scratch.data(), static_cast<std::size_t>(n), ignore_mark, nullptr);
    skip -= n;
  }
  module_render_read(capture_module, stereo, static_cast<std::size_t>(frames), ignore_mark, nullptr);
}

// The programme's boot and end entries start and stop the music; a capture has no sound device and
// renders the soundtrack offline instead, so here they do nothing.
void music_open_device() {}
void music_start() {}
void music_stop() {}
