// The show's music in a browser: the embedded module decoded by libopenmpt in the wasm, on the page's
// main thread, some way ahead of what plays, in chunks that an AudioWorklet processor plays on the
// audio rendering thread (audio/music_worklet.js), so a long frame or a texture upload does not stop
// the music. As each chunk starts to play, the processor says at which AudioContext frame; the marks
// in it are placed on that clock by counting frames, and a row is heard when the context's output
// timestamp says that moment is leaving the speakers, as the desktop player asks the device. Where a
// browser has no audioWorklet, a ScriptProcessorNode plays the same chunks on the main thread.
// Quiet on every failure.
#include "audio/music.h"
#include "audio/music_browser.h"

#include "assets/embedded.h"
#include "audio/module_render.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>

// Frames per chunk posted to the player: about 46 ms at 44100 Hz.
constexpr int web_chunk_frames = 2048;
// How far the decoding keeps ahead of what plays, seconds: as much as the desktop player mixes ahead,
// longer than any frame the page has been seen to take under load.
constexpr double web_ahead_seconds = 0.75;
// Frames per callback of the fallback ScriptProcessorNode, about 93 ms: enough to ride over a slow frame.
constexpr int web_fallback_frames = 4096;
// An output timestamp older than this, seconds, is from before a suspension: the audio thread renews
// it every few milliseconds while the context plays, even on a loaded machine.
constexpr double web_stamp_stale_seconds = 0.25;
// A new AudioContext's output clock stalls and jumps while the device starts, so the music's first
// chunk waits until the context has been heard playing (silence) this long, seconds; the programme
// waits with it, as the desktop's device starts playing silence before the show.
constexpr double web_settle_seconds = 0.25;
// Marks decoded but not yet heard: the chunks ahead hold a few rows, so this never fills.
constexpr int web_pending_capacity = 64;

struct WebMark {
  double frame;   // music frames before the row: where it starts in the decoded stream
  double due;     // AudioContext seconds of the row's first frame; infinite until its chunk plays
  std::int32_t order, row;
};

static struct {
  ModuleRender render;
  bool playing;
  std::int16_t pcm[web_chunk_frames * 2];
  float planar[web_chunk_frames * 2];  // left block, then right block, for the page to copy
  WebMark pending[web_pending_capacity];
  int head, count;        // ring of pending marks, oldest at head
  double rate;            // frames per second
  double decoded;         // music frames decoded and posted
  bool anchored;          // a chunk has started to play
  double anchor_frame;    // music frame of the latest chunk that started to play
  double anchor_context;  // AudioContext frame at which it started
  double start;           // AudioContext seconds at which the music's frame 0 plays; < 0 before it
  bool based;             // clock_base was taken
  double clock_base;      // seconds of performance.now() less the AudioContext seconds heard, when the
                          // heard position was last known: the beats' records say how far the output
                          // has slipped behind the page's clock since
} web_music;

static void web_music_mark(void*, const RenderMark& mark) {
  const double frame = web_music.decoded + static_cast<double>(mark.frame);
  // A row marked on two channels is one beat.
  if (web_music.count > 0) {
    const WebMark& last = web_music.pending[(web_music.head + web_music.count - 1) % web_pending_capacity];
    if (last.order == mark.order && last.row == mark.row) return;
  }
  if (web_music.count == web_pending_capacity) return;
  web_music.pending[(web_music.head + web_music.count) % web_pending_capacity] =
      WebMark{frame, INFINITY, mark.order, mark.row};
  ++web_music.count;
}

// The page's side. The AudioContext is made on the viewer's click (or here, where autoplay is
// allowed); the player feeds an analyser on the way out. Until the worklet's module has loaded, the
// chunks wait in the page. Returns the context's rate, or 0 without Web Audio.
EM_JS(int, web_audio_open, (int fallback_frames), {
  const page = (globalThis.halcyra = globalThis.halcyra || {});
  try {
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!Context) return 0;
    const context = page.audio || (page.audio = new Context({sampleRate: 44100, latencyHint: 'interactive'}));
    if (context.state !== 'running') context.resume().catch(() => {});
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.connect(context.destination);
    const music = {context: context, waiting: [], spare: [], send: null, node: null};
    page.music = music;
    page.analyser = analyser;
    page.beats = [];
    page.dropouts = 0;
    const report = (r) => {
      if (page.music !== music) return;
      page.dropouts = r.dropouts;
      for (const data of r.spent) music.spare.push(data);
      Module._web_music_chunk_started(r.frame, r.frames, r.context);
      Module._web_music_feed();
    };
    const ready = (node, send) => {
      if (page.music !== music) return;
      music.node = node;
      music.send = send;
      node.connect(analyser);
      for (const chunk of music.waiting) send(chunk);
      music.waiting = [];
      Module._web_music_feed();
    };
    const fallback = () => {
      const processor = context.createScriptProcessor(fallback_frames, 0, 2);
      const reports = [];
      const player = halcyraChunkPlayer((r) => reports.push(r));
      processor.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        player.fill(out.getChannelData(0), out.getChannelData(1), Math.round(event.playbackTime * context.sampleRate));
        while (reports.length > 0) report(reports.shift());
      };
      page.audioPath = 'script-processor';
      ready(processor, (chunk) => player.push(chunk));
    };
    if (context.audioWorklet && globalThis.AudioWorkletNode) {
      const source = URL.createObjectURL(new Blob([halcyraMusicWorkletSource()], {type: 'text/javascript'}));
      context.audioWorklet.addModule(source).then(() => {
        const node = new AudioWorkletNode(context, 'halcyra-music', {numberOfInputs: 0, outputChannelCount: [2]});
        node.port.onmessage = (event) => report(event.data);
        page.audioPath = 'worklet';
        ready(node, (chunk) => node.port.postMessage(chunk, [chunk.data.buffer]));
      }).catch(() => { if (page.music === music) fallback(); })
        .finally(() => URL.revokeObjectURL(source));
    } else {
      fallback();
    }
    return context.sampleRate;
  } catch (e) {
    return 0;
  }
});

// Hands the player one chunk: `frames` frames, planar at `planar`, the first being music frame `frame`.
EM_JS(void, web_audio_post_chunk, (double frame, const float* planar, int frames), {
  const music = (globalThis.halcyra || {}).music;
  if (!music) return;
  let data = music.spare.pop();
  if (!data || data.length !== 2 * frames) data = new Float32Array(2 * frames);
  data.set(HEAPF32.subarray(planar >> 2, (planar >> 2) + 2 * frames));
  const chunk = {frame: frame, data: data};
  if (music.send) music.send(chunk);
  else music.waiting.push(chunk);
});

EM_JS(void, web_audio_close, (), {
  const page = globalThis.halcyra || {};
  const music = page.music;
  if (!music) return;
  page.music = null;
  if (music.node) {
    if (music.node.port) music.node.port.onmessage = null;
    music.node.onaudioprocess = null;
    music.node.disconnect();
  }
  music.context.suspend().catch(() => {});
});

EM_JS(void, web_audio_suspend, (int suspended), {
  const music = (globalThis.halcyra || {}).music;
  if (!music) return;
  (suspended ? music.context.suspend() : music.context.resume()).catch(() => {});
});

// The AudioContext time being heard now: the output timestamp's, carried forward to this moment but
// never past what has been rendered; where the browser has no timestamps, the time being rendered
// less the output latency. Negative: no context, or one whose clock says nothing yet about what is
// heard: still starting (no timestamp yet, while the context renders ahead to fill the device),
// suspended, or just resumed with a timestamp from before.
EM_JS(double, web_audio_heard_time, (double stale_seconds), {
  const context = (globalThis.halcyra || {}).audio;
  if (!context || context.state !== 'running') return -1;
  if (!context.getOutputTimestamp) return context.currentTime - (context.outputLatency || context.baseLatency || 0);
  const stamp = context.getOutputTimestamp();
  if (!(stamp.performanceTime > 0)) return -1;
  const age = (performance.now() - stamp.performanceTime) / 1000;
  return age > stale_seconds ? -1 : Math.min(stamp.contextTime + Math.max(age, 0), context.currentTime);
});

EM_JS(void, web_audio_beat_heard, (int order, int row, double offset, double due, double heard, double clock,
                                   double position, double clock_base), {
  const page = globalThis.halcyra || {};
  if (page.beats) {
    const slip = performance.now() / 1000 - heard - clock_base;
    page.beats.push({order: order, row: row, offset: offset, due: due, heard: heard, clock: clock, position: position,
                     slip: slip});
  }
});

// Decodes chunks until the player holds web_ahead_seconds it has not started, from when the context
// has settled. Called by the page as each chunk starts and once its player is ready, and by the frame
// loop.
extern "C" EMSCRIPTEN_KEEPALIVE void web_music_feed() {
  if (!web_music.playing) return;
  if (web_music.decoded == 0.0 && web_audio_heard_time(web_stamp_stale_seconds) < web_settle_seconds) return;
  const double ahead = web_ahead_seconds * web_music.rate;
  while (web_music.decoded - (web_music.anchored ? web_music.anchor_frame : 0.0) < ahead) {
    module_render_read(web_music.render, web_music.pcm, web_chunk_frames, web_music_mark, nullptr);
    constexpr float scale = 1.0f / 32768.0f;
    for (int i = 0; i < web_chunk_frames; ++i) {
      web_music.planar[i] = static_cast<float>(web_music.pcm[2 * i]) * scale;
      web_music.planar[web_chunk_frames + i] = static_cast<float>(web_music.pcm[2 * i + 1]) * scale;
    }
    web_audio_post_chunk(web_music.decoded, web_music.planar, web_chunk_frames);
    web_music.decoded += web_chunk_frames;
  }
}

// The player's report: the chunk of `frames` from music frame `frame` started at AudioContext frame
// `context`. Every mark in it is due that many frames later.
extern "C" EMSCRIPTEN_KEEPALIVE void web_music_chunk_started(double frame, int frames, double context) {
  if (!web_music.playing) return;
  if (!web_music.anchored) web_music.start = (context - frame) / web_music.rate;
  web_music.anchored = true;
  web_music.anchor_frame = frame;
  web_music.anchor_context = context;
  for (int i = 0; i < web_music.count; ++i) {
    WebMark& mark = web_music.pending[(web_music.head + i) % web_pending_capacity];
    if (mark.frame >= frame && mark.frame < frame + frames) mark.due = (context + mark.frame - frame) / web_music.rate;
  }
}

// When the music's frame 0 plays, AudioContext seconds; negative before the first chunk.
extern "C" EMSCRIPTEN_KEEPALIVE double web_music_start_time() {
  return web_music.start;
}

// The page's audio context is opened by music_start, inside the viewer's click.
void music_open_device() {}

void music_start() {
  if (web_music.playing) return;
  const int rate = web_audio_open(web_fallback_frames);
  if (rate <= 0) return;
  if (!module_render_open(web_music.render, soundtrack, soundtrack_len, rate)) {
    web_audio_close();
    return;
  }
  web_music.rate = rate;
  web_music.start = -1.0;
  web_music.decoded = 0.0;
  web_music.anchored = false;
  web_music.based = false;
  web_music.head = web_music.count = 0;
  web_music.playing = true;
  web_music_feed();
}

void music_stop() {
  if (!web_music.playing) return;
  web_music.playing = false;
  web_audio_close();
  module_render_close(web_music.render);
  web_music.head = web_music.count = 0;
}

bool web_music_playing() {
  return web_music.playing;
}

bool web_music_heard_position(double& seconds) {
  if (!web_music.playing || !web_music.anchored) return false;
  const double heard = web_audio_heard_time(web_stamp_stale_seconds);
  if (heard < 0.0) return false;
  seconds = (heard * web_music.rate - web_music.anchor_context + web_music.anchor_frame) / web_music.rate;
  web_music.clock_base = emscripten_get_now() / 1000.0 - heard;
  web_music.based = true;
  return true;
}

void web_music_pause() {
  if (web_music.playing) web_audio_suspend(1);
}

void web_music_resume() {
  if (web_music.playing) web_audio_suspend(0);
}

void web_music_deliver(double clock, double position) {
  web_music_feed();
  double playing_at = 0.0;
  if (!web_music.based) web_music_heard_position(playing_at);
  if (web_music.count == 0) return;
  const double heard = web_audio_heard_time(web_stamp_stale_seconds);
  while (web_music.count > 0 && web_music.pending[web_music.head].due <= heard) {
    const WebMark& mark = web_music.pending[web_music.head];
    web_audio_beat_heard(mark.order, mark.row, mark.frame / web_music.rate, mark.due, heard, clock, position,
                         web_music.clock_base);
    on_music_sync(0, 0, 0);
    web_music.head = (web_music.head + 1) % web_pending_capacity;
    --web_music.count;
  }
}
