// Owns PortAudio and the stream. The device thread ("halcyra-sound") makes every PortAudio call; the
// audio thread runs device_callback; the main thread only sets atomics and waits with a deadline.
#include "sound_device.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <iterator>
#include <new>
#include <thread>

#include "bounded.h"
#include "device_probe.h"
#include "sound_clock.h"
#include "threads.h"

// How far ahead of the speaker the device is asked to run, seconds: enough to ride out a busy
// moment of the machine, short enough that a stop is heard at once and marks queue only a few.
constexpr double device_target_latency = 0.05;
// A callback's reported output time further ahead than this (or behind its own current time) is
// not believed, seconds; the latency the stream stated when opened is used instead.
constexpr double device_plausible_latency = 1.0;
// Pa_StartStream fills the device's buffer with callbacks in quick succession before the device
// starts pulling, and how long the device then takes to start is reported nowhere (through the
// PulseAudio plugin, 0.4 to 1.7 s measured). Once the callbacks have filled the latency the stream
// stated, one that had to wait at least this share of its own length shows the device is pulling;
// until then only silence goes out, so nothing rendered is stamped with a time that was not true.
// A wait while the buffer still fills is the machine's (a busy moment, a round trip to the sound
// server), not the device's: taken for a pull, it stamped the music as heard up to the device's
// whole start (over a second) before it was.
constexpr double device_pull_wait_share = 0.5;
// If the device never makes a callback wait, it is taken as pulling after this much silence, s.
constexpr double device_max_priming = 1.7;
// The device thread looks at the stream this often, seconds.
constexpr double device_watch_interval = 0.25;
// A stream still running whose callbacks have stopped this long is taken for lost, seconds: longer
// than the slowest device start measured, and than the gaps a machine loaded far beyond its cores makes.
constexpr double device_stall_limit = 3.0;
// Where the probe cannot tell (it failed while the stream opened), reopenings are tried in full,
// each costing about 0.2 s of CPU, with the wait between them doubling up to the longest, seconds.
constexpr double device_retry_shortest = 0.25;
constexpr double device_retry_longest = 8.0;

// host_api before any stream opened: no PaHostApiTypeId has this value.
constexpr int device_no_host_api = -1;

struct SoundDevice {
  int fallback_rate = 0;
  DeviceHooks hooks{};
  BoundedThread thread;

  // Device thread only.
  PaStream* stream = nullptr;
  bool pa_ready = false;    // Pa_Initialize succeeded and is not yet undone
  bool running = false;     // the stream was started and not since aborted
  bool probe_trusted = true;  // the probe said yes while the stream opened, so its no means gone

  // Frames per second of the open stream: the device thread sets it while the stream is stopped.
  std::atomic<int> rate{0};

  // Audio thread, reset by the device thread while the stream is stopped.
  bool pulling = false;
  double previous_entered = 0.0;  // sound_clock() at the last callback's start
  double primed = 0.0;            // seconds of silence given while priming

  // Requests from the main thread, and the device thread's answers.
  std::mutex wake_lock;  // only around the wait and a request's notify, never around a device call
  std::condition_variable wake;
  std::atomic<bool> want_stream{true};   // false after an abort, true again with rendering
  std::atomic<bool> want_render{false};
  std::atomic<std::uint32_t> abort_asked{0};
  std::atomic<std::uint32_t> abort_done{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> release_asked{false};  // the exit hook's: close everything, then stay parked
  std::atomic<bool> released{false};       // the device thread closed the stream and PortAudio for it

  // The seq_cst pairs quiesced/in_callback and quiesced/in_hook let the exit hook wait out a call
  // that already began, and guarantee that none begins after it returns.
  std::atomic<bool> quiesced{false};
  std::atomic<int> in_callback{0};
  std::atomic<int> in_hook{0};
  std::atomic<double> last_callback{0.0};  // sound_clock() at the latest callback's start

  std::atomic<long> audio_thread_id{0};
  std::atomic<double> callback_seconds{0.0};
  std::atomic<std::uint64_t> callbacks{0};
  std::atomic<double> stated_latency{0.0};
  std::atomic<std::uint64_t> reopened{0};
  std::atomic<int> host_api{device_no_host_api};  // PaHostApiTypeId of the stream last opened
};

// PortAudio is one library per process. A device left to the process's exit may still be closing it
// when another device starts; device threads take turns on it. The main thread never takes this.
// Never destroyed: a parked device thread may take it while the exit runs the static destructors, and
// MinGW's destroyed mutex makes lock throw (std::terminate, not status 0).
static std::mutex& device_portaudio() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

static void device_silence(std::int16_t* out, unsigned long frames) {
  std::memset(out, 0, frames * 2 * sizeof(std::int16_t));
}

// Audio thread: whether the device now pulls steadily; see device_pull_wait_share.
static bool device_callback_pulling(SoundDevice& d, double entered, unsigned long frames) {
  if (d.pulling) return true;
  const double length = static_cast<double>(frames) / d.rate.load(std::memory_order_relaxed);
  // Half a callback over: the stated latency is rarely a whole number of callbacks.
  const bool filled = d.primed >= d.stated_latency.load(std::memory_order_relaxed) + 0.5 * length;
  const bool waited = d.previous_entered > 0.0 && entered - d.previous_entered >= device_pull_wait_share * length;
  d.pulling = (filled && waited) || d.primed >= device_max_priming;
  d.previous_entered = entered;
  if (!d.pulling) d.primed += length;
  return d.pulling;
}

// Audio thread. Never blocks or allocates.
static int device_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                           PaStreamCallbackFlags, void* user) {
  SoundDevice& d = *static_cast<SoundDevice*>(user);
  auto* out = static_cast<std::int16_t*>(output);
  d.in_callback.store(1);
  const double entered = sound_clock();
  d.last_callback.store(entered, std::memory_order_relaxed);
  if (!device_callback_pulling(d, entered, frames) || d.quiesced.load() || !d.want_render.load()) {
    device_silence(out, frames);
    d.in_callback.store(0);
    return paContinue;
  }
  if (d.audio_thread_id.load(std::memory_order_relaxed) == 0) {
    d.audio_thread_id.store(kernel_thread_id(), std::memory_order_relaxed);
  }
  // currentTime and outputBufferDacTime share the stream's clock; only their difference is used,
  // carried over to ours, read at the same moment.
  double latency = time->outputBufferDacTime - time->currentTime;
  if (!(time->currentTime > 0.0 && latency >= 0.0 && latency <= device_plausible_latency)) {
    latency = d.stated_latency.load(std::memory_order_relaxed);
  }
  d.hooks.render(d.hooks.user, out, frames, d.rate.load(std::memory_order_relaxed), entered + latency);
  d.callback_seconds.store(d.callback_seconds.load(std::memory_order_relaxed) + (sound_clock() - entered),
                           std::memory_order_relaxed);
  d.callbacks.fetch_add(1, std::memory_order_relaxed);
  d.in_callback.store(0);
  return paContinue;
}

// Device thread, PortAudio initialised: tries the host API that reports output timing best first
// (WASAPI, where there is one), then the system's default output; each at the device's own rate (the
// sound server's, where the system has one, so that nothing converts the music on its way), then at
// the fallback.
static bool device_open_stream(SoundDevice& d) {
  const int server_rate = device_probe_rate();
  const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
  const PaHostApiInfo* wasapi_info = wasapi < 0 ? nullptr : Pa_GetHostApiInfo(wasapi);
  const PaDeviceIndex candidates[] = {wasapi_info ? wasapi_info->defaultOutputDevice : paNoDevice,
                                      Pa_GetDefaultOutputDevice()};
  for (const PaDeviceIndex candidate : candidates) {
    const PaDeviceInfo* info = candidate == paNoDevice ? nullptr : Pa_GetDeviceInfo(candidate);
    if (!info) continue;
    PaStreamParameters output{};
    output.device = candidate;
    output.channelCount = 2;
    output.sampleFormat = paInt16;
    output.suggestedLatency = std::max(info->defaultLowOutputLatency, device_target_latency);
    const int own_rate = server_rate > 0 ? server_rate : static_cast<int>(info->defaultSampleRate + 0.5);
    const int rates[] = {own_rate, d.fallback_rate};
    for (std::size_t i = 0; i < std::size(rates); ++i) {
      const int rate = rates[i];
      if (rate <= 0 || (i > 0 && rate == own_rate)) continue;
      if (Pa_OpenStream(&d.stream, nullptr, &output, rate, paFramesPerBufferUnspecified, paNoFlag, device_callback,
                        &d) == paNoError) {
        d.rate.store(rate, std::memory_order_relaxed);
        const PaStreamInfo* stream_info = Pa_GetStreamInfo(d.stream);
        d.stated_latency.store(stream_info ? stream_info->outputLatency : device_target_latency);
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        d.host_api.store(api ? api->type : device_no_host_api, std::memory_order_relaxed);
        return true;
      }
      d.stream = nullptr;
    }
  }
  return false;
}

// Device thread, the stream open and stopped: the first callbacks prime again before any render.
static bool device_start_stream(SoundDevice& d) {
  d.pulling = false;
  d.previous_entered = 0.0;
  d.primed = 0.0;
  d.last_callback.store(sound_clock());
  d.running = Pa_StartStream(d.stream) == paNoError;
  return d.running;
}

// Device thread: a stream the server no longer answers can hold any of these calls until it answers.
static void device_close(SoundDevice& d) {
  if (d.stream) {
    Pa_AbortStream(d.stream);
    Pa_CloseStream(d.stream);
    d.stream = nullptr;
  }
  d.running = false;
  if (d.pa_ready) Pa_Terminate();
  d.pa_ready = false;
}

static bool device_open(SoundDevice& d) {
  device_close(d);
  d.pa_ready = Pa_Initialize() == paNoError;
  return d.pa_ready && device_open_stream(d);
}

// Device thread: true while the stream plays and its callbacks keep coming.
static bool device_alive(SoundDevice& d) {
  if (!d.stream || Pa_IsStreamActive(d.stream) != 1) return false;
  return sound_clock() - d.last_callback.load(std::memory_order_relaxed) < device_stall_limit;
}

static void device_run_reopening_hook(SoundDevice& d) {
  d.in_hook.store(1);
  if (!d.quiesced.load() && d.hooks.reopening) d.hooks.reopening(d.hooks.user, d.rate.load());
  d.in_hook.store(0);
}

// Device thread, the stream lost: PortAudio is started afresh (the default device may be another one
// now) and the stream opened; it starts only if it is still wanted.
static bool device_reopen(SoundDevice& d) {
  if (!device_open(d)) return false;
  device_run_reopening_hook(d);
  if (!d.want_stream.load() || d.quiesced.load()) return true;
  if (!device_start_stream(d)) return false;
  d.reopened.fetch_add(1, std::memory_order_relaxed);
  return true;
}

static void device_main(SoundDevice* d) {
  name_thread("halcyra-sound");
  {
    std::lock_guard portaudio(device_portaudio());
    // Asked before PortAudio opens anything, as the probe reloads ALSA's configuration: where it says
    // no and the stream opens all the same, it cannot tell a lost device from a present one.
    const bool probe_found = device_probe_output();
    if (!device_open(*d) || !device_start_stream(*d)) {
      device_close(*d);
      d->failed.store(true);
      return;
    }
    d->probe_trusted = probe_found;
  }
  double next_try = 0.0;  // sound_clock() seconds: no reopening is tried before
  double retry_wait = device_retry_shortest;
  while (!d->thread.quit.load()) {
    {
      std::lock_guard portaudio(device_portaudio());
      if (d->release_asked.load() && !d->released.load()) {
        // Under wine an open stream keeps its audio client's timer thread waiting, and the process's
        // exit killing that thread there crashed it (SIGSEGV) about one exit in 35.
        device_close(*d);
        d->released.store(true);
      }
      const std::uint32_t asked = d->abort_asked.load();
      if (asked != d->abort_done.load()) {
        if (d->running) Pa_AbortStream(d->stream);
        d->running = false;
        d->abort_done.store(asked);
      }
      const double now = sound_clock();
      if (d->want_stream.load() && !d->quiesced.load()) {
        if (d->running && !device_alive(*d)) {
          device_close(*d);
          next_try = now;
        }
        if (!d->running && d->stream && d->pa_ready) {
          // Stopped by an abort and wanted again: the same stream starts again.
          if (!device_start_stream(*d)) device_close(*d);
        } else if (!d->running && now >= next_try) {
          if (d->probe_trusted && !device_probe_output()) {
            next_try = now + device_probe_interval;
          } else if (device_reopen(*d)) {
            retry_wait = device_retry_shortest;
          } else {
            device_close(*d);
            next_try = now + (d->probe_trusted ? device_probe_interval : retry_wait);
            retry_wait = std::min(2.0 * retry_wait, device_retry_longest);
          }
        }
      }
    }
    std::unique_lock lock(d->wake_lock);
    if (d->released.load()) {
      // Parked for the process's exit: a thread that ends itself inside the exit meets its
      // thread-local teardown half done.
      d->wake.wait(lock, [d] { return d->thread.quit.load(); });
      continue;
    }
    d->wake.wait_until(lock, sound_clock_point(sound_clock() + device_watch_interval), [d] {
      return d->thread.quit.load() || d->abort_asked.load() != d->abort_done.load() ||
             (d->release_asked.load() && !d->released.load()) ||
             (d->want_stream.load() && !d->quiesced.load() && !d->running && d->stream);
    });
  }
  {
    std::lock_guard portaudio(device_portaudio());
    device_close(*d);
  }
}

static void device_notify(SoundDevice& d) {
  std::lock_guard lock(d.wake_lock);
  d.wake.notify_one();
}

SoundDevice* device_start(int fallback_rate, DeviceHooks hooks) {
  auto* d = new (std::nothrow) SoundDevice;
  if (!d) return nullptr;
  d->fallback_rate = fallback_rate;
  d->hooks = hooks;
  // A system out of threads: then there is no sound.
  if (!bounded_thread_start(d->thread, device_main, d)) {
    delete d;
    return nullptr;
  }
  return d;
}

bool device_failed(const SoundDevice& d) {
  return d.failed.load();
}

void device_render(SoundDevice& d, bool on) {
  d.want_render.store(on);
  if (on) {
    d.want_stream.store(true);
    device_notify(d);
  }
}

bool device_abort(SoundDevice& d, double timeout) {
  d.want_render.store(false);
  d.want_stream.store(false);
  const std::uint32_t asked = d.abort_asked.fetch_add(1) + 1;
  device_notify(d);
  return wait_within(timeout, [&d, asked] { return d.abort_done.load() == asked || d.thread.finished.load(); });
}

bool device_end(SoundDevice* d, double timeout) {
  if (!d) return true;
  d->thread.quit.store(true);
  device_notify(*d);
  if (!bounded_thread_join(d->thread, timeout)) {
    device_quiesce(*d, 0.0);
    return false;
  }
  delete d;
  return true;
}

void device_quiesce(SoundDevice& d, double timeout) {
  d.quiesced.store(true);
  wait_within(timeout, [&d] { return d.in_callback.load() == 0 && d.in_hook.load() == 0; });
}

bool device_release(SoundDevice& d, double timeout) {
  d.quiesced.store(true);
  d.want_render.store(false);
  d.release_asked.store(true);
  device_notify(d);
  return wait_within(timeout, [&d] { return d.released.load() || d.thread.finished.load(); });
}

// A literal, so that any thread may keep it: PortAudio's own names go with Pa_Terminate.
static const char* device_host_api_name(int type) {
  switch (type) {
    case device_no_host_api: return "";
    case paWASAPI: return "WASAPI";
    case paMME: return "MME";
    case paALSA: return "ALSA";
    default: return "other";
  }
}

DeviceStats device_stats(const SoundDevice& d) {
  return DeviceStats{d.audio_thread_id.load(std::memory_order_relaxed),
                     d.callback_seconds.load(std::memory_order_relaxed),
                     d.callbacks.load(std::memory_order_relaxed),
                     d.stated_latency.load(std::memory_order_relaxed),
                     d.reopened.load(std::memory_order_relaxed),
                     device_host_api_name(d.host_api.load(std::memory_order_relaxed)),
                     d.rate.load(std::memory_order_relaxed)};
}
