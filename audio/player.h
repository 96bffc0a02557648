// The module player the show relies on: libopenmpt decoding onto the default PortAudio output, and a
// notifier thread that calls the sync callback when a row holding E8x is heard, not when it is mixed.
// One player per process. Control calls are main-thread only; each fails harmlessly (and quietly)
// when the step before it failed, so a machine without sound runs the show silently.
#pragma once
#include <cstddef>
#include <cstdint>

using MusicSyncProc = void (*)(std::uint32_t handle, std::uint32_t data, std::uint32_t user);

// Opens the default output at `rate` frames/s, 16-bit stereo, and starts the notifier thread and
// the watcher, which reopens the device if it goes away while the music plays and resumes the music
// where it would be had it never stopped.
bool player_init(int rate);
// Decodes from the caller's bytes, which need not outlive the call.
bool player_load(const void* data, std::size_t size);
// Every E8x row heard calls `proc` on the notifier thread with data = x, one call per channel.
bool player_set_sync(MusicSyncProc proc, std::uint32_t user);
bool player_play();   // from order 0, row 0
// Waits until order 0 row 0 is heard, at most `timeout` seconds; returns that moment in
// player_clock() seconds, or 0 when it is not known by then (no music, a device that never starts).
double player_wait_heard(double timeout);
// Silent at once: the output already queued to the device is dropped. A lost device is no longer
// reopened. Returns within about half a second even while a reopening is under way.
void player_stop();
void player_free();   // drops pending notifications; on return no further sync call begins
void player_shutdown();  // ends the notifier, closes the device; nothing of the player remains

// Seconds on the monotonic clock that marks are scheduled on. Any thread.
double player_clock();

// The mark being delivered; valid only inside the sync callback, on the notifier thread.
struct PlayerMark {
  double due;          // player_clock() seconds at which the row is heard
  std::int32_t order;  // where the row stands in the order list
  std::int32_t row;
};
PlayerMark player_delivering();

// Counters for the benchmark; any thread, approximate while playing.
struct PlayerStats {
  long audio_thread_id;        // kernel id of the device's callback thread; 0 before its first call
  double callback_seconds;     // wall time spent inside the device callback
  std::uint64_t callbacks;
  std::uint64_t marks_dropped; // marks that found the notification queue full
  double output_latency;       // seconds the device stated when opened
  std::uint64_t reopened;      // times the device was reopened and restarted after a loss
};
PlayerStats player_stats();
