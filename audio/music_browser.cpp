// The show's music in a browser: the embedded module decoded by libopenmpt in the wasm and played
// through Web Audio (a ScriptProcessorNode, on the page's main thread). Every E8x row is placed on the
// AudioContext's clock by counting frames from when the music's first frame plays; the row is heard
// when the context's output timestamp says that moment is leaving the speakers, as the desktop player
// asks the device. Quiet on every failure.
#include "audio/music.h"
#include "audio/music_browser.h"

#include "assets/embedded.h"
#include "audio/module_render.h"

#include <emscripten/emscripten.h>

#include <cstdint>

// Frames per Web Audio callback: about 93 ms at 44100 Hz, enough to ride over a slow frame.
constexpr int web_buffer_frames = 4096;
// Marks decoded but not yet heard: a buffer holds at most a few rows, so this never fills.
constexpr int web_pending_capacity = 64;
// A buffer's stated play time jitters by a few milliseconds around the frame count (and the first two
// come together); one later than the count by more than this is a real gap in the output.
constexpr double web_gap_seconds = 0.03;

struct WebMark {
  double due;     // AudioContext seconds of the row's first frame
  double offset;  // seconds of music decoded before the row
  std::int32_t order, row;
};

static struct {
  ModuleRender render;
  bool playing;
  std::int16_t pcm[web_buffer_frames * 2];
  float planar[web_buffer_frames * 2];  // left block, then right block, for the page to copy
  WebMark pending[web_pending_capacity];
  int head, count;            // ring of pending marks, oldest at head
  double buffer_time;         // AudioContext seconds at which frame 0 of the buffer being decoded plays
  double rate;                // frames per second
  double start;               // AudioContext seconds at which the music's frame 0 plays; < 0 before it
  double frames_played;       // frames decoded before the current buffer
} web_music;

static void web_music_mark(void*, const RenderMark& mark) {
  const double due = web_music.buffer_time + static_cast<double>(mark.frame) / web_music.rate;
  // A row marked on two channels is one beat.
  if (web_music.count > 0) {
    const WebMark& last = web_music.pending[(web_music.head + web_music.count - 1) % web_pending_capacity];
    if (last.order == mark.order && last.row == mark.row) return;
  }
  if (web_music.count == web_pending_capacity) return;
  const double offset = (web_music.frames_played + static_cast<double>(mark.frame)) / web_music.rate;
  web_music.pending[(web_music.head + web_music.count) % web_pending_capacity] =
      WebMark{due, offset, mark.order, mark.row};
  ++web_music.count;
}

// Called by the page's audio callback: decodes `frames` (at most web_buffer_frames) and returns the
// planar float buffer. playback_time: the AudioContext seconds at which the first of them plays.
extern "C" EMSCRIPTEN_KEEPALIVE float* web_music_render(int frames, double playback_time) {
  if (frames > web_buffer_frames) frames = web_buffer_frames;
  if (!web_music.playing) {
    for (int i = 0; i < frames * 2; ++i) web_music.planar[i] = 0.0f;
    return web_music.planar;
  }
  // The earliest start the stated times allow, moved later only by a gap.
  const double start = playback_time - web_music.frames_played / web_music.rate;
  if (web_music.start < 0.0 || start < web_music.start || start > web_music.start + web_gap_seconds) {
    web_music.start = start;
  }
  web_music.buffer_time = web_music.start + web_music.frames_played / web_music.rate;
  module_render_read(web_music.render, web_music.pcm, static_cast<std::size_t>(frames), web_music_mark, nullptr);
  web_music.frames_played += frames;
  constexpr float scale = 1.0f / 32768.0f;
  for (int i = 0; i < frames; ++i) {
    web_music.planar[i] = static_cast<float>(web_music.pcm[2 * i]) * scale;
    web_music.planar[frames + i] = static_cast<float>(web_music.pcm[2 * i + 1]) * scale;
  }
  return web_music.planar;
}

// When the music's frame 0 plays, AudioContext seconds; negative before the first buffer.
extern "C" EMSCRIPTEN_KEEPALIVE double web_music_start_time() {
  return web_music.start;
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
      const at = Module._web_music_render(frames, event.playbackTime) >> 2;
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

// The AudioContext time being heard now: the output timestamp's, carried forward to this moment; where
// the browser gives no timestamp, the time being rendered less the output latency. Negative: no context.
EM_JS(double, web_audio_heard_time, (), {
  const context = (globalThis.halcyra || {}).audio;
  if (!context) return -1;
  const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
  if (stamp.performanceTime > 0) return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
  return context.currentTime - (context.outputLatency || context.baseLatency || 0);
});

EM_JS(void, web_audio_beat_heard, (int order, int row, double offset, double due, double heard), {
  const page = globalThis.halcyra || {};
  if (page.beats) page.beats.push({order: order, row: row, offset: offset, due: due, heard: heard});
});

// The page's audio context is opened by music_start, inside the viewer's click.
void music_open_device() {}

void music_start() {
  if (web_music.playing) return;
  const int rate = web_audio_open(web_buffer_frames);
  if (rate <= 0) return;
  if (!module_render_open(web_music.render, soundtrack, soundtrack_len, rate)) {
    web_audio_close();
    return;
  }
  web_music.rate = rate;
  web_music.start = -1.0;
  web_music.frames_played = 0.0;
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

void web_music_deliver() {
  if (web_music.count == 0) return;
  const double heard = web_audio_heard_time();
  while (web_music.count > 0 && web_music.pending[web_music.head].due <= heard) {
    const WebMark& mark = web_music.pending[web_music.head];
    web_audio_beat_heard(mark.order, mark.row, mark.offset, mark.due, heard);
    on_music_sync(0, 0, 0);
    web_music.head = (web_music.head + 1) % web_pending_capacity;
    --web_music.count;
  }
}
