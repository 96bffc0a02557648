// Implemented: default output at a fixed rate, 16-bit stereo; decoding from memory, looping at the
// restart position; one sync on E8x rows delivered when heard; immediate stop; quiet failure; a lost
// device reopened in the background, the music resumed where it would have been had it never stopped.
// Missing: choice of device, volume, seeking, more than one sync, pausing.
#include "audio/player.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <semaphore>
#include <thread>

#include "audio/module_render.h"

#ifdef __linux__
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#ifdef HALCYRA_PLAYER_JACK
#include <jack/jack.h>
#endif
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>
#endif

// How far ahead of the speaker the device is asked to run, seconds: enough to ride out a busy
// moment of the machine, short enough that a stop is heard at once and marks queue only a few.
constexpr double player_target_latency = 0.05;
// A callback's reported output time further ahead than this (or behind its own current time) is
// not believed, seconds; the latency the stream stated when opened is used instead.
constexpr double player_plausible_latency = 1.0;
// Marks waiting to be heard. The device runs 50 ms ahead and marks come at most a row (103 ms)
// apart per channel, so a handful is the most ever pending; a full queue drops the newest.
constexpr std::uint32_t player_queue_capacity = 64;
// The notifier never sleeps longer than this, seconds, so a request to end is seen promptly.
constexpr double player_notifier_max_sleep = 0.05;
// Pa_StartStream fills the device's buffer with callbacks in quick succession before the device
// starts pulling, and how long the device then takes to start is reported nowhere (through the
// PulseAudio plugin, 0.4 to 1.6 s measured). A callback that had to wait at least this share of its
// own length shows the device is pulling; the ones before it get silence, so no frame with music
// is stamped with a time that was not true.
constexpr double player_pull_wait_share = 0.5;
// If the device never makes a callback wait, the music starts after this much silence anyway, s.
// Under music_start's 2 s wait, so a slow device still gets its start waited for.
constexpr double player_max_priming = 1.7;
// How long the exit hook waits for a callback, a delivery or a reopening in progress to finish, s.
constexpr double player_exit_wait = 0.1;
// The same for player_stop and player_free: a reopening sees the music stopped and ends within this.
constexpr double player_busy_wait = 0.5;
// The watcher looks at the stream, and retries a lost device, this often, seconds: a device that
// comes back is tried again within this much, and a machine without one is barely touched.
constexpr double player_watch_interval = 0.25;
// A lost server or device ends the stream, which the watcher sees at its next look. A stream still
// running whose callbacks have stopped this long is taken for lost too, seconds: longer than the
// slowest device start measured, and than the gaps a machine loaded far beyond its cores makes.
constexpr double player_stall_limit = 3.0;
// Frames decoded and dropped per callback while catching up with where the music should be after a
// reopening: a few milliseconds of work, about nine times what a callback plays.
constexpr std::size_t player_catch_up_frames = 8192;
constexpr std::size_t player_scratch_frames = 1024;
constexpr std::uint32_t player_sync_handle = 1;  // the one sync there is

struct QueuedMark {
  double due;  // player_clock() seconds at which the row reaches the speaker
  std::int32_t order;
  std::int32_t row;
  std::uint32_t x;
};

// Heap-allocated and only ever deleted by player_shutdown, so when the show ends without stopping
// the music, the device, watcher and notifier threads never outlive the state they use.
struct PlayerState {
  // PortAudio and the stream are used from the main thread and the watcher, one at a time.
  std::mutex device;
  PaStream* stream = nullptr;  // under `device`
  bool pa_ready = false;       // under `device`: Pa_Initialize succeeded and is not yet undone
  int rate = 0;                // frames per second of the stream and the decoding
  std::atomic<double> stated_latency{0.0};  // seconds; the benchmark reads it from the main thread
  // Main thread, or whoever holds `device` while the stream is stopped, or the audio thread while
  // it runs.
  ModuleRender render;
  bool played = false;  // main thread: a replay starts again from order 0

  // Audio thread, reset under `device` before the stream starts.
  bool device_pulling = false;
  double previous_entered = 0.0;  // player_clock() at the last callback's start
  double primed = 0.0;            // seconds of silence given while priming
  bool resyncing = false;         // the next music must land where the music should be by now
  std::uint64_t rendered = 0;     // frames of music decoded since order 0 row 0, dropped ones too
  std::int16_t scratch[2 * player_scratch_frames];

  // player_clock() seconds at which order 0 row 0 was (or will be) heard; 0 until the audio thread
  // knows. Every later frame is due at this plus its index over the rate.
  std::atomic<double> started_heard{0.0};

  std::atomic<bool> playing{false};     // main thread sets; the callback renders only while true
  std::atomic<bool> exiting{false};     // set by the exit hook: callbacks stop touching the module
  std::atomic<int> in_callback{0};      // 1 while the audio thread is inside the callback
  std::atomic<double> last_callback{0.0};  // player_clock() at the latest callback's start

  // Single-producer (audio thread) single-consumer (notifier) queue; indices only grow.
  QueuedMark queue[player_queue_capacity];
  std::atomic<std::uint32_t> queue_head{0};  // written by the audio thread
  std::atomic<std::uint32_t> queue_tail{0};  // written by the notifier
  // Released for each mark queued and to end the notifier; release never blocks the audio thread.
  std::counting_semaphore<> wake{0};

  std::atomic<MusicSyncProc> sync_proc{nullptr};
  std::atomic<std::uint32_t> sync_user{0};
  std::atomic<bool> sync_enabled{false};  // false: pending marks are dropped, not delivered
  std::atomic<int> delivering{0};         // 1 while the notifier may be inside the sync callback
  QueuedMark current{};                   // notifier thread: the mark being delivered

  std::thread* notifier = nullptr;
  std::thread* watcher = nullptr;
  std::atomic<bool> threads_quit{false};
  std::counting_semaphore<> watcher_wake{0};  // released to end the watcher at once

  std::atomic<long> audio_thread_id{0};
  std::atomic<double> callback_seconds{0.0};
  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<std::uint64_t> marks_dropped{0};
  std::atomic<std::uint64_t> reopened{0};
};

static PlayerState* player = nullptr;  // main thread; null before init and after shutdown
static bool player_exit_hook_registered = false;

using PlayerClock = std::chrono::steady_clock;

double player_clock() {
  return std::chrono::duration<double>(PlayerClock::now().time_since_epoch()).count();
}

static PlayerClock::time_point player_time_point(double seconds) {
  return PlayerClock::time_point(
      std::chrono::duration_cast<PlayerClock::duration>(std::chrono::duration<double>(seconds)));
}

// The few things that differ per system: each is a no-op where the system offers nothing for it.

// Kernel id of the calling thread, for the benchmark's per-thread CPU time; 0 where there is none.
static long player_thread_id() {
#ifdef __linux__
  return static_cast<long>(syscall(SYS_gettid));
#elif defined(_WIN32)
  return static_cast<long>(GetCurrentThreadId());
#else
  return 0;
#endif
}

static void player_name_thread(const char* name) {
#ifdef __linux__
  pthread_setname_np(pthread_self(), name);
#else
  (void)name;
#endif
}

// The notifier sleeps nearly always and wakes for microseconds, so a real-time class costs others
// nothing and keeps a busy machine from making a beat late. Without the right to it, it stays as it is.
static void player_raise_notifier_priority() {
#ifdef __linux__
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
#elif defined(_WIN32)
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
#endif
}

// Windows wakes sleepers on its 15.6 ms tick unless asked for a finer one; a beat would be that late.
static void player_fine_timers(bool on) {
#ifdef _WIN32
  if (on) {
    timeBeginPeriod(1);
  } else {
    timeEndPeriod(1);
  }
#else
  (void)on;
#endif
}

#ifdef HALCYRA_PORTAUDIO_STATIC
// Exported by a PortAudio built from source (the Windows and portable builds), though its header is
// internal: where its failing-stream reports ("Expression '...' failed in ...") go.
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char*));
static void player_portaudio_quiet(const char*) {}
#endif

#ifdef __linux__
static void player_alsa_quiet(const char*, int, const char*, int, const char*, ...) {}
static void player_jack_quiet(const char*) {}
#endif

// The sound libraries report every device they fail to probe on stderr; a viewer without sound
// should see a clean terminal, so their reporting hooks go nowhere.
static void player_silence_libraries() {
#ifdef HALCYRA_PORTAUDIO_STATIC
  PaUtil_SetDebugPrintFunction(player_portaudio_quiet);
#endif
#ifdef __linux__
  snd_lib_error_set_handler(player_alsa_quiet);
#ifdef HALCYRA_PLAYER_JACK
  jack_set_error_function(player_jack_quiet);
  jack_set_info_function(player_jack_quiet);
#else
  // Built without JACK (the portable archive), yet ALSA's jack plugin loads libjack while PortAudio
  // probes the devices; where that library exists, quieten the instance the plugin will get. The
  // handle is kept for the whole run so that instance stays loaded.
  if (void* jack = dlopen("libjack.so.0", RTLD_LAZY)) {
    using SetReporter = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
      if (auto set = reinterpret_cast<SetReporter>(dlsym(jack, name))) set(player_jack_quiet);
  }
#endif
#endif
}

#if defined(__linux__) && !defined(HALCYRA_PORTAUDIO_STATIC)
// PortAudio reports a failing stream ("Expression '...' failed in ...") through its internal
// PaUtil_DebugPrint, which writes with vfprintf to stderr, and Debian's shared library keeps
// PaUtil_SetDebugPrintFunction unexported. So the one vfprintf the process calls through the dynamic
// linker is ours: a write to stderr made from inside the PortAudio library goes nowhere, and every
// other call goes on to the C library's.
using PlayerVfprintf = int (*)(FILE*, const char*, va_list);

static bool player_called_from_portaudio(const void* caller) {
  Dl_info info{};
  return dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libportaudio");
}

extern "C" int vfprintf(FILE* stream, const char* format, va_list args) {
  static const auto next = reinterpret_cast<PlayerVfprintf>(dlsym(RTLD_NEXT, "vfprintf"));
  if (stream == stderr && player_called_from_portaudio(__builtin_return_address(0))) return 0;
  return next ? next(stream, format, args) : -1;
}
#endif

// Audio thread: stamps the mark with the moment its frame reaches the speaker and queues it.
struct PlayerStamp {
  PlayerState* state;
  double buffer_heard;  // player_clock() seconds at which the buffer's first frame is heard
};

static void player_queue_mark(void* user, const RenderMark& mark) {
  const PlayerStamp& stamp = *static_cast<const PlayerStamp*>(user);
  PlayerState& s = *stamp.state;
  const std::uint32_t head = s.queue_head.load(std::memory_order_relaxed);
  if (head - s.queue_tail.load(std::memory_order_acquire) >= player_queue_capacity) {
    s.marks_dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  s.queue[head % player_queue_capacity] =
      QueuedMark{stamp.buffer_heard + static_cast<double>(mark.frame) / s.rate, mark.order, mark.row, mark.x};
  s.queue_head.store(head + 1, std::memory_order_release);
  s.wake.release();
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

static void player_silence(std::int16_t* out, unsigned long frames) {
  std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
}

// Audio thread. Never blocks or allocates: decoding, clock reads, atomics and a semaphore release.
static int player_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                           PaStreamCallbackFlags, void* user) {
  PlayerState& s = *static_cast<PlayerState*>(user);
  auto* out = static_cast<std::int16_t*>(output);
  s.in_callback.store(1);
  const double entered = player_clock();
  s.last_callback.store(entered, std::memory_order_relaxed);
  if (s.exiting.load() || !s.playing.load()) {
    player_silence(out, frames);
    s.in_callback.store(0);
    return paContinue;
  }
  if (!s.device_pulling) {
    const double length = static_cast<double>(frames) / s.rate;
    s.device_pulling = (s.previous_entered > 0.0 && entered - s.previous_entered >= player_pull_wait_share * length) ||
                       s.primed >= player_max_priming;
    s.previous_entered = entered;
    if (!s.device_pulling) {
      s.primed += length;
      player_silence(out, frames);
      s.in_callback.store(0);
      return paContinue;
    }
  }
  if (s.audio_thread_id.load(std::memory_order_relaxed) == 0) {
    s.audio_thread_id.store(player_thread_id(), std::memory_order_relaxed);
  }
  // currentTime and outputBufferDacTime share the stream's clock; only their difference is used,
  // carried over to ours, read at the same moment.
  double latency = time->outputBufferDacTime - time->currentTime;
  if (!(time->currentTime > 0.0 && latency >= 0.0 && latency <= player_plausible_latency)) {
    latency = s.stated_latency.load(std::memory_order_relaxed);
  }
  const double buffer_heard = entered + latency;
  unsigned long lead = 0;  // frames of silence before the music in this buffer
  if (s.started_heard.load(std::memory_order_relaxed) == 0.0) {
    s.started_heard.store(buffer_heard);
  } else if (s.resyncing) {
    // Positive: the music should already be this many frames further on than it is.
    const double due = s.started_heard.load(std::memory_order_relaxed) + static_cast<double>(s.rendered) / s.rate;
    const double behind = (buffer_heard - due) * s.rate;
    if (behind >= 1.0) {
      const auto owed = static_cast<std::uint64_t>(behind);
      player_skip(s, std::min<std::uint64_t>(owed, player_catch_up_frames));
      if (owed > player_catch_up_frames) {
        player_silence(out, frames);
        s.in_callback.store(0);
        return paContinue;
      }
    } else if (behind <= -1.0) {
      lead = static_cast<unsigned long>(std::min(-behind, static_cast<double>(frames)));
    }
    s.resyncing = false;
  }
  player_silence(out, lead);
  PlayerStamp stamp{&s, buffer_heard + static_cast<double>(lead) / s.rate};
  module_render_read(s.render, out + 2 * lead, frames - lead, player_queue_mark, &stamp);
  s.rendered += frames - lead;
  const double spent = player_clock() - entered;
  s.callback_seconds.store(s.callback_seconds.load(std::memory_order_relaxed) + spent, std::memory_order_relaxed);
  s.callbacks.fetch_add(1, std::memory_order_relaxed);
  s.in_callback.store(0);
  return paContinue;
}

// Notifier thread. The seq_cst pair delivering/sync_enabled lets player_free wait out a call that
// already began, and guarantees that none begins after it returns.
static void player_deliver(PlayerState& s, const QueuedMark& mark) {
  s.delivering.store(1);
  if (s.sync_enabled.load()) {
    const MusicSyncProc proc = s.sync_proc.load();
    s.current = mark;
    if (proc) proc(player_sync_handle, mark.x, s.sync_user.load());
  }
  s.delivering.store(0);
}

static void player_notifier_main(PlayerState* s) {
  player_name_thread("halcyra-beats");
  player_raise_notifier_priority();
  while (!s->threads_quit.load()) {
    const double now = player_clock();
    const double wake = now + player_notifier_max_sleep;
    const std::uint32_t tail = s->queue_tail.load(std::memory_order_relaxed);
    if (tail != s->queue_head.load(std::memory_order_acquire)) {
      const QueuedMark mark = s->queue[tail % player_queue_capacity];
      if (now >= mark.due || !s->sync_enabled.load()) {
        s->queue_tail.store(tail + 1, std::memory_order_release);
        player_deliver(*s, mark);
        continue;
      }
      // Marks are queued in the order they are heard, so nothing can come due before this one. A
      // plain sleep wakes on time; libstdc++'s timed semaphore wait backs off in sleeps of half the
      // time waited so far and can wake that much late.
      std::this_thread::sleep_until(player_time_point(std::min(wake, mark.due)));
      continue;
    }
    // Waiting for a mark to be queued: it is queued as its buffer is rendered, the device's latency
    // before it is due, so noticing it a little late costs nothing.
    (void)s->wake.try_acquire_until(player_time_point(wake));
  }
}

// Opens the output on an initialised PortAudio; under `device`, the stream closed. Tries the host
// API that reports output timing best first (WASAPI, where there is one), then the system's default
// output. Leaves the stream null when neither opens.
static bool player_open_stream(PlayerState& s) {
  const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
  const PaHostApiInfo* wasapi_info = wasapi < 0 ? nullptr : Pa_GetHostApiInfo(wasapi);
  const PaDeviceIndex candidates[] = {wasapi_info ? wasapi_info->defaultOutputDevice : paNoDevice,
                                      Pa_GetDefaultOutputDevice()};
  for (const PaDeviceIndex candidate : candidates) {
    const PaDeviceInfo* device = candidate == paNoDevice ? nullptr : Pa_GetDeviceInfo(candidate);
    if (!device) continue;
    PaStreamParameters output{};
    output.device = candidate;
    output.channelCount = 2;
    output.sampleFormat = paInt16;
    output.suggestedLatency = std::max(device->defaultLowOutputLatency, player_target_latency);
    if (Pa_OpenStream(&s.stream, nullptr, &output, s.rate, paFramesPerBufferUnspecified, paNoFlag, player_callback,
                      &s) == paNoError) {
      const PaStreamInfo* info = Pa_GetStreamInfo(s.stream);
      s.stated_latency.store(info ? info->outputLatency : player_target_latency);
      return true;
    }
    s.stream = nullptr;
  }
  return false;
}

// Under `device`, the stream stopped: the next callbacks prime again before any music.
static bool player_start_stream(PlayerState& s) {
  s.device_pulling = false;
  s.previous_entered = 0.0;
  s.primed = 0.0;
  s.last_callback.store(player_clock());
  return Pa_StartStream(s.stream) == paNoError;
}

static void player_close_device(PlayerState& s) {
  if (s.stream) {
    Pa_AbortStream(s.stream);
    Pa_CloseStream(s.stream);
    s.stream = nullptr;
  }
  if (s.pa_ready) Pa_Terminate();
  s.pa_ready = false;
}

// Under `device`. True while the stream plays and its callbacks keep coming.
static bool player_stream_alive(PlayerState& s) {
  if (!s.stream || Pa_IsStreamActive(s.stream) != 1) return false;
  return player_clock() - s.last_callback.load(std::memory_order_relaxed) < player_stall_limit;
}

// Under `device`, the music wanted: starts PortAudio afresh (the default device may be another one
// now), catches the music up with where it should be and starts it there. False: try again later.
static bool player_reopen(PlayerState& s) {
  player_close_device(s);
  if (Pa_Initialize() != paNoError) return false;
  s.pa_ready = true;
  if (!player_open_stream(s)) return false;
  // Most of the way here, before the device runs; the callback settles the rest once it pulls.
  const double started = s.started_heard.load();
  if (started > 0.0) {
    const double should = (player_clock() - started) * s.rate;
    while (should > static_cast<double>(s.rendered) + player_scratch_frames && s.playing.load()) {
      player_skip(s, player_scratch_frames);
    }
    s.resyncing = true;
  }
  if (!s.playing.load() || !player_start_stream(s)) return false;
  s.reopened.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Watcher thread: while the music is wanted and the stream has died or stalled (the sound server
// went away, the device was unplugged), reopens it at a modest rate, quietly.
static void player_watcher_main(PlayerState* s) {
  player_name_thread("halcyra-sound");
  while (!s->threads_quit.load()) {
    (void)s->watcher_wake.try_acquire_until(player_time_point(player_clock() + player_watch_interval));
    if (s->threads_quit.load() || s->exiting.load() || !s->playing.load()) continue;
    std::unique_lock lock(s->device, std::try_to_lock);
    if (!lock.owns_lock()) continue;  // the main thread is stopping or starting the music
    if (!s->threads_quit.load() && !s->exiting.load() && s->playing.load() && !player_stream_alive(*s)) {
      player_reopen(*s);
    }
  }
}

// Takes `device` within `timeout` seconds; false when a reopening still holds it then. Polled rather
// than a timed lock, which ThreadSanitizer (GCC 12) cannot follow.
static bool player_lock_device(PlayerState& s, double timeout) {
  const double deadline = player_clock() + timeout;
  while (!s.device.try_lock()) {
    if (player_clock() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits for `busy` to clear, at most `timeout` seconds.
static void player_wait_while_busy(const std::atomic<int>& busy, double timeout) {
  const double deadline = player_clock() + timeout;
  while (busy.load() && player_clock() < deadline) std::this_thread::yield();
}

// Runs when the process ends without music_stop (Esc, a closed window): the music has played on
// until now; from here the audio thread stops decoding, no more syncs are delivered and the device
// is never reopened, so nothing torn down by the exit reaches them.
static void player_exit_hook() {
  PlayerState* s = player;
  if (!s) return;
  s->exiting.store(true);
  s->sync_enabled.store(false);
  player_wait_while_busy(s->in_callback, player_exit_wait);
  player_wait_while_busy(s->delivering, player_exit_wait);
  // Held to the end: a reopening in progress finishes first and no other begins.
  (void)player_lock_device(*s, player_exit_wait);
}

// Ends whichever of the player's threads were started; main thread.
static void player_end_threads(PlayerState* s) {
  s->threads_quit.store(true);
  s->wake.release();
  s->watcher_wake.release();
  for (std::thread* t : {s->notifier, s->watcher}) {
    if (!t) continue;
    t->join();
    delete t;
  }
  s->notifier = s->watcher = nullptr;
}

static void player_release(PlayerState* s) {
  player_end_threads(s);
  {
    std::lock_guard lock(s->device);
    player_close_device(*s);
  }
  module_render_close(s->render);
  delete s;
}

bool player_init(int rate) {
  if (player) return false;
  player_silence_libraries();
  auto* s = new (std::nothrow) PlayerState;
  if (!s) return false;
  s->rate = rate;
  bool opened = false;
  {
    std::lock_guard lock(s->device);
    s->pa_ready = Pa_Initialize() == paNoError;
    opened = s->pa_ready && player_open_stream(*s);
    if (!opened) player_close_device(*s);
  }
  if (!opened) {
    delete s;
    return false;
  }
  // A system out of threads makes std::thread throw: then the show goes on without sound.
  try {
    s->notifier = new std::thread(player_notifier_main, s);
    s->watcher = new std::thread(player_watcher_main, s);
  } catch (const std::exception&) {
    player_release(s);
    return false;
  }
  player_fine_timers(true);
  player = s;
  if (!player_exit_hook_registered) player_exit_hook_registered = std::atexit(player_exit_hook) == 0;
  return true;
}

bool player_load(const void* data, std::size_t size) {
  if (!player || player->render.module) return false;
  return module_render_open(player->render, data, size, player->rate);
}

bool player_set_sync(MusicSyncProc proc, std::uint32_t user) {
  if (!player || !player->render.module) return false;
  player->sync_proc.store(proc);
  player->sync_user.store(user);
  player->sync_enabled.store(true);
  return true;
}

bool player_play() {
  if (!player || !player->render.module) return false;
  PlayerState& s = *player;
  std::lock_guard lock(s.device);
  if (!s.stream) return false;
  if (Pa_IsStreamActive(s.stream) == 1) return true;
  if (s.played) module_render_rewind(s.render);
  s.played = true;
  s.rendered = 0;
  s.resyncing = false;
  s.started_heard.store(0.0);
  s.playing.store(true);
  if (player_start_stream(s)) return true;
  s.playing.store(false);
  return false;
}

double player_wait_heard(double timeout) {
  if (!player || !player->playing.load()) return 0.0;
  const double deadline = player_clock() + timeout;
  double heard = 0.0;
  while ((heard = player->started_heard.load()) == 0.0) {
    if (player_clock() >= deadline) return 0.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_until(player_time_point(std::min(heard, deadline)));
  return heard;
}

void player_stop() {
  if (!player) return;
  player->playing.store(false);
  // Abort, not stop: the output already queued is dropped instead of played out. A reopening in
  // progress sees `playing` cleared and ends soon; past the bound the silent stream is left running.
  if (!player_lock_device(*player, player_busy_wait)) return;
  std::lock_guard lock(player->device, std::adopt_lock);
  if (player->stream && Pa_IsStreamStopped(player->stream) == 0) Pa_AbortStream(player->stream);
}

void player_free() {
  if (!player) return;
  player->sync_enabled.store(false);
  player_wait_while_busy(player->delivering, player_busy_wait);
  player_stop();
  if (player_lock_device(*player, player_busy_wait)) {
    std::lock_guard lock(player->device, std::adopt_lock);
    if (!player->stream || Pa_IsStreamStopped(player->stream) == 1) module_render_close(player->render);
  }
  player->sync_proc.store(nullptr);
}

void player_shutdown() {
  PlayerState* s = player;
  if (!s) return;
  player_free();
  player = nullptr;
  player_fine_timers(false);
  player_release(s);
}

PlayerMark player_delivering() {
  const PlayerState* s = player;
  if (!s) return PlayerMark{0.0, -1, -1};
  return PlayerMark{s->current.due, s->current.order, s->current.row};
}

PlayerStats player_stats() {
  const PlayerState* s = player;
  if (!s) return PlayerStats{};
  return PlayerStats{s->audio_thread_id.load(std::memory_order_relaxed),
                     s->callback_seconds.load(std::memory_order_relaxed),
                     s->callbacks.load(std::memory_order_relaxed),
                     s->marks_dropped.load(std::memory_order_relaxed),
                     s->stated_latency.load(std::memory_order_relaxed),
                     s->reopened.load(std::memory_order_relaxed)};
}
