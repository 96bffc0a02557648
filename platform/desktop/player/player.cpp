// Owns the music: the module, where it stands against the clock, and the player's lifecycle. The
// main thread controls it; the audio thread renders it (player_render); the device thread brings it
// up to date after a lost device (player_reopening); the exit hook quietens it.
// Implemented: default output at a fixed rate, 16-bit stereo; decoding from memory, looping at the
// restart position; one sync on E8x rows delivered when heard; immediate stop; quiet failure; a lost
// device reopened in the background, the music resumed where it would have been had it never stopped.
// Missing: choice of device, volume, seeking, more than one sync, pausing.
#include "player.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "audio/module_render.h"
#include "bounded.h"
#include "mark_notifier.h"
#include "sound_clock.h"
#include "sound_device.h"
#include "sound_quiet.h"
#include "threads.h"

// Frames decoded and dropped per callback while catching up with where the music should be after a
// reopening: a few milliseconds of work, about nine times what a callback plays.
constexpr std::size_t player_catch_up_frames = 8192;
constexpr std::size_t player_scratch_frames = 1024;

// Heap-allocated; freed by player_shutdown only when no thread of the device can reach it any more,
// otherwise left to the process's exit with the device silenced.
struct PlayerState {
  SoundDevice* device = nullptr;
  MarkNotifier* notifier = nullptr;
  // The render and the three after it have one owner at a time, handed over only while no other
  // thread can run on them: the main thread's while nothing renders (player_play resets them before
  // the device renders, player_free closes after the device confirmed the stop); the audio thread's
  // while rendering is on; the device thread's inside player_reopening, the stream stopped. Decodes
  // at the stream's rate, which the device gives with each callback and reopening.
  ModuleRender render;
  bool resyncing = false;  // the next music must land where the music should be by now
  std::uint64_t rendered = 0;  // frames of music decoded since order 0 row 0, dropped ones too
  std::int16_t scratch[2 * player_scratch_frames];  // music decoded to be dropped

  bool played = false;     // main thread: a replay starts again from order 0
  bool stopped = true;     // main thread: the device confirmed that nothing renders
  bool stop_asked = false; // main thread: the device was asked once and is not asked again

  // player_clock() seconds at which order 0 row 0 was (or will be) heard; 0 until the audio thread
  // knows. Every later frame is due at this plus its index over the rate.
  std::atomic<double> started_heard{0.0};
  std::atomic<bool> exiting{false};  // set by the exit hook: a catch-up under way stops
};

// Main thread writes; the exit hook and player_stats read it from any thread.
static std::atomic<PlayerState*> player{nullptr};

double player_clock() {
  return sound_clock();
}

// Audio thread: stamps the mark with the moment its frame reaches the speaker and queues it.
struct PlayerStamp {
  PlayerState* state;
  double buffer_heard;  // player_clock() seconds at which the buffer's first frame is heard
};

static void player_queue_mark(void* user, const RenderMark& mark) {
  const PlayerStamp& stamp = *static_cast<const PlayerStamp*>(user);
  const PlayerState& s = *stamp.state;
  notifier_push(*s.notifier, PlayerMark{stamp.buffer_heard + static_cast<double>(mark.frame) / s.render.rate,
                                        mark.order, mark.row, mark.x});
}

static void player_ignore_mark(void*, const RenderMark&) {}

// Decodes and drops up to `frames` frames: music the device was not there to play. Rows started in
// them are not reported, as nobody heard them.
static void player_skip(PlayerState& s, std::uint64_t frames) {
  while (frames > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(frames, player_scratch_frames));
    module_render_read(s.render, s.scratch, chunk, player_ignore_mark, nullptr);
    s.rendered += chunk;
    frames -= chunk;
  }
}

// The render's owner, when the stream's rate differs from the decoding's: the music goes on from the
// same moment, counted in frames of the new rate.
static void player_follow_rate(PlayerState& s, int rate) {
  if (rate <= 0 || rate == s.render.rate) return;
  s.rendered = static_cast<std::uint64_t>(static_cast<double>(s.rendered) * rate / s.render.rate + 0.5);
  s.render.rate = rate;
}

// Audio thread, while rendering is on. Never blocks or allocates.
static void player_render(void* user, std::int16_t* out, unsigned long frames, int rate, double heard) {
  PlayerState& s = *static_cast<PlayerState*>(user);
  player_follow_rate(s, rate);
  unsigned long lead = 0;  // frames of silence before the music in this buffer
  if (s.started_heard.load(std::memory_order_relaxed) == 0.0) {
    s.started_heard.store(heard);
  } else if (s.resyncing) {
    // Positive: the music should already be this many frames further on than it is.
    const double due =
        s.started_heard.load(std::memory_order_relaxed) + static_cast<double>(s.rendered) / s.render.rate;
    const double behind = (heard - due) * s.render.rate;
    if (behind >= 1.0) {
      const auto owed = static_cast<std::uint64_t>(behind);
      player_skip(s, std::min<std::uint64_t>(owed, player_catch_up_frames));
      if (owed > player_catch_up_frames) {
        std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
        return;
      }
    } else if (behind <= -1.0) {
      lead = static_cast<unsigned long>(std::min(-behind, static_cast<double>(frames)));
    }
    s.resyncing = false;
  }
  std::memset(out, 0, lead * 2 * sizeof(std::int16_t));
  PlayerStamp stamp{&s, heard + static_cast<double>(lead) / s.render.rate};
  module_render_read(s.render, out + 2 * lead, frames - lead, player_queue_mark, &stamp);
  s.rendered += frames - lead;
}

// Device thread, the stream stopped: most of the way to where the music should be now, before the
// device runs; the first callback settles the rest once it pulls.
static void player_reopening(void* user, int rate) {
  PlayerState& s = *static_cast<PlayerState*>(user);
  const double started = s.started_heard.load();
  if (started == 0.0) return;  // no music yet: the first render stamps the start
  player_follow_rate(s, rate);
  const double should = (player_clock() - started) * s.render.rate;
  while (should > static_cast<double>(s.rendered) + player_scratch_frames && !s.exiting.load()) {
    player_skip(s, player_scratch_frames);
  }
  s.resyncing = true;
}

// Runs when the process ends without music_stop (Esc, a closed window): the music has played on
// until now. From here callbacks give silence, no catch-up runs and no more syncs are delivered, and
// the stream and PortAudio are closed before the process's own teardown begins. The threads are left
// parked for the exit to end: a thread that ends itself inside the C runtime's exit meets its
// thread-local teardown half done (under wine it crashed the exit about one run in ten). A device
// that does not answer is left as it is.
static void player_exit_hook() {
  PlayerState* s = player.exchange(nullptr);
  if (!s) return;
  s->exiting.store(true);
  notifier_disable(*s->notifier, player_exit_wait);
  device_quiesce(*s->device, player_exit_wait);
  device_release(*s->device, player_exit_wait);
}

// Exit-time handlers run newest first, so the hook must be registered after everything the device
// threads may still use at exit: once when the device starts, and again when the music starts, by
// which time the window (whose teardown GLFW registers) and libopenmpt's global generators (made
// when the module loads, used by its rendering) exist. The second run of the hook finds nothing.
static void player_register_exit_hook(bool& registered) {
  if (!registered) registered = std::atexit(player_exit_hook) == 0;
}
static bool player_exit_hook_at_init = false;
static bool player_exit_hook_at_play = false;

bool player_init(int fallback_rate) {
  if (player.load()) return false;
  sound_libraries_quiet();
  settle_before_threads();
  auto* s = new (std::nothrow) PlayerState;
  if (!s) return false;
  s->notifier = notifier_start();
  if (s->notifier) s->device = device_start(fallback_rate, DeviceHooks{player_render, player_reopening, s});
  if (!s->device) {
    notifier_end(s->notifier, player_notifier_end_wait);
    delete s;
    return false;
  }
  fine_timers(true);
  player.store(s);
  player_register_exit_hook(player_exit_hook_at_init);
  return true;
}

bool player_load(const void* data, std::size_t size) {
  PlayerState* s = player.load();
  if (!s || s->render.module) return false;
  return module_render_open(s->render, data, size, music_rate);
}

bool player_set_sync(PlayerSyncProc proc) {
  PlayerState* s = player.load();
  if (!s || !s->render.module) return false;
  notifier_set_sync(*s->notifier, proc);
  return true;
}

bool player_play() {
  PlayerState* s = player.load();
  if (!s || !s->render.module || !s->stopped || device_failed(*s->device)) return false;
  if (s->played) module_render_rewind(s->render);
  s->played = true;
  s->stopped = false;
  s->stop_asked = false;
  s->rendered = 0;
  s->resyncing = false;
  s->started_heard.store(0.0);
  player_register_exit_hook(player_exit_hook_at_play);
  device_render(*s->device, true);
  return true;
}

bool player_wait_heard(double look, double lead, double hold_until) {
  PlayerState* s = player.load();
  if (!s || s->stopped) return true;
  const double look_until = std::min(player_clock() + look, hold_until);
  wait_within(look_until - player_clock(),
              [s] { return s->started_heard.load() != 0.0 || device_failed(*s->device); });
  const double heard = s->started_heard.load();
  if (heard == 0.0) return device_failed(*s->device) || player_clock() >= hold_until;
  // Known at the first render, a stream's latency ahead: a short sleep, not worth looking up from.
  std::this_thread::sleep_until(sound_clock_point(std::min(heard - lead, hold_until)));
  return true;
}

void player_stop() {
  PlayerState* s = player.load();
  if (!s || s->stopped || s->stop_asked) return;
  s->stop_asked = true;
  s->stopped = device_abort(*s->device, player_device_wait);
}

void player_free() {
  PlayerState* s = player.load();
  if (!s) return;
  notifier_disable(*s->notifier, player_sync_wait);
  player_stop();
  if (s->stopped) module_render_close(s->render);
}

void player_shutdown() {
  PlayerState* s = player.load();
  if (!s) return;
  player_free();
  player.store(nullptr);
  fine_timers(false);
  s->exiting.store(true);
  notifier_end(s->notifier, player_notifier_end_wait);
  if (!device_end(s->device, player_device_end_wait)) return;  // the device may still reach `s`
  module_render_close(s->render);
  delete s;
}

PlayerStats player_stats() {
  const PlayerState* s = player.load();
  if (!s) return PlayerStats{};
  const DeviceStats device = device_stats(*s->device);
  return PlayerStats{device.audio_thread_id, device.callback_seconds, device.callbacks,
                     notifier_dropped(*s->notifier), device.output_latency, device.reopened, device.host_api,
                     device.rate};
}
