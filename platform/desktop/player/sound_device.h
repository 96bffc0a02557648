// The output device: one device thread makes every PortAudio call (starting the library, opening,
// starting, aborting and closing the stream, reopening it after a loss), so a sound server that
// stops answering can hold that thread but never the main thread. Control calls are main-thread only
// and each waits at most the time it is given.
#pragma once
#include <cstdint>

struct DeviceHooks {
  // Audio thread; must not block or allocate. Fills `frames` stereo frames at `rate` frames/s, the
  // first of which is heard at `heard` (sound_clock() seconds). Called only while rendering is on and
  // the device pulls.
  void (*render)(void* user, std::int16_t* out, unsigned long frames, int rate, double heard);
  // Device thread, the stream stopped: a stream lost while rendering is about to start again, at
  // `rate` frames/s (the device may be another one now, at another rate).
  void (*reopening)(void* user, int rate);
  void* user;
};

struct SoundDevice;

// While the device is gone, the cheap probe asks this often, seconds; the music is back this soon
// after the device is.
constexpr double device_probe_interval = 0.5;

// Starts the device thread, which opens the default output, 16-bit stereo, at the device's own rate
// (Windows' shared-mode WASAPI plays at no other), or at `fallback_rate` frames/s where that will not
// open, and plays silence on it. Returns at once; null when the thread cannot be started.
SoundDevice* device_start(int fallback_rate, DeviceHooks hooks);
// False while the device is being opened or plays; true once its first opening failed, after which
// it is not tried again. Any thread.
bool device_failed(const SoundDevice& device);
// From the next callback on, render (true) or silence. Turning it on starts an aborted stream again.
void device_render(SoundDevice& device, bool on);
// Silent at once: what is queued is dropped and the stream stays stopped, unless rendering is turned
// on again. True when done within `timeout` seconds; from then on no hook runs until rendering is on.
bool device_abort(SoundDevice& device, double timeout);
// Closes the device and ends its thread. True: done within `timeout` seconds, and freed. False: the
// thread is held by the device; it is left to the process's exit and calls no hook again.
bool device_end(SoundDevice* device, double timeout);
// The exit hook's: from now on callbacks give silence and no hook runs; waits at most `timeout`
// seconds for one under way.
void device_quiesce(SoundDevice& device, double timeout);
// The exit hook's, after device_quiesce: the device thread closes the stream and PortAudio, letting
// the system's audio client go before the process's exit, then stays parked until the exit ends it.
// True when done within `timeout` seconds; a device that does not answer is left as it is.
bool device_release(SoundDevice& device, double timeout);

struct DeviceStats {
  long audio_thread_id;     // kernel id of the callback thread; 0 before its first call
  double callback_seconds;  // wall time spent rendering inside callbacks
  std::uint64_t callbacks;  // callbacks that rendered
  double output_latency;    // seconds the stream stated when opened
  std::uint64_t reopened;   // streams started again after a loss
  const char* host_api;     // what the stream opened on: "WASAPI", "MME", "ALSA", "other"; "" before
  int rate;                 // frames per second of the stream last opened; 0 before
};
DeviceStats device_stats(const SoundDevice& device);  // any thread, approximate while playing
