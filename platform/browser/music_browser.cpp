// The show's music in a browser: the embedded module decoded by libopenmpt in the wasm, on the page's
// main thread, some way ahead of what plays, in chunks that an AudioWorklet processor plays on the
// audio rendering thread (the JavaScript half, music_browser.js), so a long frame or a texture
// upload does not stop the music. As each chunk starts to play, the processor says at which
// AudioContext frame; the marks in it are placed on that clock by counting frames, and a row is heard
// when the context's output timestamp says that moment is leaving the speakers, as the desktop player
// asks the device. Where a browser has no audioWorklet, a ScriptProcessorNode plays the same chunks on
// the main thread. Quiet on every failure.
#include "audio/music.h"
#include "music_browser.h"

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
  double start_frame;     // AudioContext frame at which the music's frame 0 plays, once anchored
  WebMusicBeatWatcher watcher;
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

// The page's side, in music_browser.js. The AudioContext is made on the viewer's click (or
// there, where autoplay is allowed); until the worklet's module has loaded, the chunks wait in the
// page.
extern "C" {
// Returns the context's rate, or 0 without Web Audio.
int web_audio_open(int fallback_frames);
// Hands the player one chunk: `frames` frames, planar at `planar`, the first being music frame `frame`.
void web_audio_post_chunk(double frame, const float* planar, int frames);
void web_audio_close();
void web_audio_suspend(int suspended);
// The AudioContext time being heard now: the output timestamp's, carried forward to this moment but
// never past what has been rendered; where the browser has no timestamps, the time being rendered
// less the output latency. Negative: no context, or one whose clock says nothing yet about what is
// heard: still starting (no timestamp yet, while the context renders ahead to fill the device),
// suspended, or just resumed with a timestamp older than stale_seconds.
double web_audio_heard_time(double stale_seconds);
}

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
  if (!web_music.anchored) web_music.start_frame = context - frame;
  web_music.anchored = true;
  web_music.anchor_frame = frame;
  web_music.anchor_context = context;
  for (int i = 0; i < web_music.count; ++i) {
    WebMark& mark = web_music.pending[(web_music.head + i) % web_pending_capacity];
    if (mark.frame >= frame && mark.frame < frame + frames) mark.due = (context + mark.frame - frame) / web_music.rate;
  }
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
  web_music.decoded = 0.0;
  web_music.anchored = false;
  web_music.head = web_music.count = 0;
  web_music.playing = true;
  web_music_feed();
}

bool music_started(double) {
  return true;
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
  const double heard = web_music_heard_time();
  if (heard < 0.0) return false;
  seconds = (heard * web_music.rate - web_music.anchor_context + web_music.anchor_frame) / web_music.rate;
  return true;
}

double web_music_heard_time() {
  if (!web_music.playing || !web_music.anchored) return -1.0;
  return web_audio_heard_time(web_stamp_stale_seconds);
}

double web_music_start_time() {
  return web_music.anchored ? web_music.start_frame / web_music.rate : -1.0;
}

double web_music_dropout_frames() {
  return web_music.anchored ? web_music.anchor_context - web_music.anchor_frame - web_music.start_frame : 0.0;
}

void web_music_watch_beats(WebMusicBeatWatcher watcher) {
  web_music.watcher = watcher;
}

void web_music_pause() {
  if (web_music.playing) web_audio_suspend(1);
}

void web_music_resume() {
  if (web_music.playing) web_audio_suspend(0);
}

void web_music_deliver() {
  web_music_feed();
  if (web_music.count == 0) return;
  const double heard = web_audio_heard_time(web_stamp_stale_seconds);
  while (web_music.count > 0 && web_music.pending[web_music.head].due <= heard) {
    const WebMark& mark = web_music.pending[web_music.head];
    if (web_music.watcher)
      web_music.watcher(WebMusicBeat{mark.order, mark.row, mark.frame / web_music.rate, mark.due, heard});
    on_music_sync();
    web_music.head = (web_music.head + 1) % web_pending_capacity;
    --web_music.count;
  }
}
