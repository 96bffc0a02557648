// The show's music in a browser: the embedded module decoded by libopenmpt in the wasm and played
// through Web Audio (a ScriptProcessorNode, on the page's main thread). Each buffer is stamped with the
// moment its first frame will be heard, from the AudioContext's output timestamp, so every E8x row gets
// the moment it is heard, as the desktop player gets it from the device. Quiet on every failure.
#include "audio/music.h"
#include "audio/web_music.h"

#include "assets/embedded.h"
#include "audio/beat.h"
#include "audio/module_render.h"

#include <emscripten/emscripten.h>

#include <cstdint>

// Frames per Web Audio callback: about 93 ms at 44100 Hz, enough to ride over a slow frame.
constexpr int web_buffer_frames = 4096;
// Marks decoded but not yet heard: a buffer holds at most a few rows, so this never fills.
constexpr int web_pending_capacity = 64;

struct WebMark {
  double due_ms;  // performance.now() milliseconds at which the row is heard
  std::int32_t order, row;
};

static struct {
  ModuleRender render;
  bool playing;
  std::int16_t pcm[web_buffer_frames * 2];
  float planar[web_buffer_frames * 2];  // left block, then right block, for the page to copy
  WebMark pending[web_pending_capacity];
  int head, count;            // ring of pending marks, oldest at head
  double buffer_heard_ms;     // when frame 0 of the buffer being decoded is heard
  double ms_per_frame;
} web_music;

static void web_music_mark(void*, const RenderMark& mark) {
  const double due = web_music.buffer_heard_ms + static_cast<double>(mark.frame) * web_music.ms_per_frame;
  // A row marked on two channels is one beat.
  if (web_music.count > 0) {
    const WebMark& last = web_music.pending[(web_music.head + web_music.count - 1) % web_pending_capacity];
    if (last.order == mark.order && last.row == mark.row) return;
  }
  if (web_music.count == web_pending_capacity) return;
  web_music.pending[(web_music.head + web_music.count) % web_pending_capacity] = WebMark{due, mark.order, mark.row};
  ++web_music.count;
}

// Called by the page's audio callback: decodes `frames` (at most web_buffer_frames) and returns the
// planar float buffer. heard_ms: when the first of them will be heard, on performance.now()'s clock.
extern "C" EMSCRIPTEN_KEEPALIVE float* web_music_render(int frames, double heard_ms) {
  if (frames > web_buffer_frames) frames = web_buffer_frames;
  if (!web_music.playing) {
    for (int i = 0; i < frames * 2; ++i) web_music.planar[i] = 0.0f;
    return web_music.planar;
  }
  web_music.buffer_heard_ms = heard_ms;
  module_render_read(web_music.render, web_music.pcm, static_cast<std::size_t>(frames), web_music_mark, nullptr);
  constexpr float scale = 1.0f / 32768.0f;
  for (int i = 0; i < frames; ++i) {
    web_music.planar[i] = static_cast<float>(web_music.pcm[2 * i]) * scale;
    web_music.planar[frames + i] = static_cast<float>(web_music.pcm[2 * i + 1]) * scale;
  }
  return web_music.planar;
}

// The page's side: the AudioContext made on the viewer's click (or here, where autoplay is allowed),
// the processor feeding an analyser on the way out, and the record of beats the page keeps.
EM_JS(int, web_audio_open, (int buffer_frames), {
  const page = (globalThis.halcyra = globalThis.halcyra || {});
  try {
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Context) return 0;
    const context = page.audio || (page.audio = new Context({sampleRate: 44100, latencyHint: 'interactive'}));
    if (context.state !== 'running') context.resume().catch(() => {});
    const processor = context.createScriptProcessor(buffer_frames, 0, 2);
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    processor.onaudioprocess = (event) => {
      const out = event.outputBuffer;
      const frames = out.length;
      const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
      let heard;
      if (stamp.performanceTime > 0) {
        heard = stamp.performanceTime + (event.playbackTime - stamp.contextTime) * 1000;
      } else {
        const latency = context.outputLatency || context.baseLatency || 0;
        heard = performance.now() + (event.playbackTime - context.currentTime + latency) * 1000;
      }
      if (page.musicHeardMs === undefined) page.musicHeardMs = heard;
      const at = Module._web_music_render(frames, heard) >> 2;
      out.getChannelData(0).set(HEAPF32.subarray(at, at + frames));
      out.getChannelData(1).set(HEAPF32.subarray(at + frames, at + 2 * frames));
    };
    processor.connect(analyser);
    analyser.connect(context.destination);
    page.processor = processor;
    page.analyser = analyser;
    page.beats = [];
    return context.sampleRate;
  } catch (e) {
    return 0;
  }
});

EM_JS(void, web_audio_close, (), {
  const page = globalThis.halcyra || {};
  if (page.processor) {
    page.processor.onaudioprocess = null;
    page.processor.disconnect();
    page.processor = null;
  }
  if (page.audio) page.audio.suspend().catch(() => {});
});

EM_JS(void, web_audio_beat_heard, (int order, int row, double due_ms, double now_ms), {
  const page = globalThis.halcyra || {};
  if (page.beats) page.beats.push({order: order, row: row, due: due_ms, raised: now_ms});
});

void music_start() {
  if (web_music.playing) return;
  const int rate = web_audio_open(web_buffer_frames);
  if (rate <= 0) return;
  if (!module_render_open(web_music.render, soundtrack, soundtrack_len, rate)) {
    web_audio_close();
    return;
  }
  web_music.ms_per_frame = 1000.0 / rate;
  web_music.head = web_music.count = 0;
  web_music.playing = true;
}

void music_stop() {
  if (!web_music.playing) return;
  web_music.playing = false;
  web_audio_close();
  module_render_close(web_music.render);
  web_music.head = web_music.count = 0;
}

void web_music_deliver(double now_ms) {
  while (web_music.count > 0 && web_music.pending[web_music.head].due_ms <= now_ms) {
    const WebMark& mark = web_music.pending[web_music.head];
    web_audio_beat_heard(mark.order, mark.row, mark.due_ms, now_ms);
    on_music_sync(0, 0, 0);
    web_music.head = (web_music.head + 1) % web_pending_capacity;
    --web_music.count;
  }
}

void on_music_sync(std::uint32_t, std::uint32_t, std::uint32_t) {
  beat_pending.store(1);
}
