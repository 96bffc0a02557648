// The module player the show relies on: libopenmpt decoding onto the default output, and a sync
// call when a row holding E8x is heard, not when it is mixed. One player per process. Control calls
// are main-thread only, never wait on the device longer than the bound each states, and each fails
// harmlessly (and quietly) when the step before it failed, so a machine without sound runs silently.
//   player.cpp         this interface: the music on the device, its start, stop and exit
//   sound_device.cpp   the device thread, which alone calls PortAudio, and the audio callback
//   player_mark.h      the beat mark and the sync call it is handed to
//   mark_notifier.cpp  the marks' queue and the notifier thread
//   bounded.h          the one deadline wait, and threads waited for only so long
//   threads_*.cpp      thread names, classes and timers, one file per platform
//   device_probe_*.cpp whether a lost output is back, one file per platform
//   sound_quiet_*.cpp  the sound libraries kept off stderr, one file per platform
#pragma once
#include <cstddef>
#include <cstdint>

#include "player_mark.h"

// Starts opening the default output, 16-bit stereo, at the device's own rate (or at `fallback_rate`
// frames/s where that will not open), playing silence until player_play, and the notifier thread;
// returns at once. The music is decoded at whatever rate the stream plays. A lost device is reopened
// in the background and the music resumed where it would be had it never stopped.
bool player_init(int fallback_rate);
// Decodes from the caller's bytes, which need not outlive the call.
bool player_load(const void* data, std::size_t size);
// Every E8x row heard calls `proc` with its mark on the notifier thread, one call per channel.
bool player_set_sync(PlayerSyncProc proc);
bool player_play();   // from order 0, row 0, on the device's next buffer
// Waits at most `look` seconds for the moment order 0 row 0 is heard to be known; once it is, until
// `lead` seconds before it. Never past `hold_until` (player_clock() seconds). Whether the wait is
// over: that moment came, the music will never be heard (no music, a failed device) or hold_until
// passed; false while the device has not yet started, so the caller can look at its window between.
bool player_wait_heard(double look, double lead, double hold_until);
// The player's waits as the music ends, seconds; each call waits only for what the calls before it
// did not, so player_shutdown's bound holds for player_stop, player_free and player_shutdown in a row.
constexpr double player_device_wait = 0.15;       // the device dropping its output (player_stop)
constexpr double player_sync_wait = 0.1;          // a sync call under way, once however often asked (player_free)
constexpr double player_notifier_end_wait = 0.05; // the notifier, in no sync call, seeing its end: its longest sleep
constexpr double player_device_end_wait = 0.1;    // the device thread finishing and closing the stream
constexpr double player_exit_wait = 0.1;          // each of the exit hook's three: the sync, the device's two
constexpr double player_stop_bound = player_device_wait;
constexpr double player_free_bound = player_stop_bound + player_sync_wait;
constexpr double player_shutdown_bound = player_free_bound + player_notifier_end_wait + player_device_end_wait;
// The process's exit without player_shutdown (Esc, a closed window) silences and closes the device.
constexpr double player_exit_hook_bound = 3 * player_exit_wait;

// Silent at once: the output already queued to the device is dropped, and a lost device is no
// longer reopened. Within player_stop_bound: a device that does not answer then stays as it is.
void player_stop();
// Drops pending notifications; on return no further sync call begins. Within player_free_bound,
// player_stop's included; a sync call still running then is held and left to the process's exit.
void player_free();
// Ends the player's threads and closes the device, within player_shutdown_bound, player_free's
// included; a device that does not answer by then is left to the process's exit, silent.
void player_shutdown();

// Seconds on the monotonic clock that marks are scheduled on. Any thread.
double player_clock();

// Counters for the benchmark; any thread, approximate while playing.
struct PlayerStats {
  long audio_thread_id;        // kernel id of the device's callback thread; 0 before its first call
  double callback_seconds;     // wall time spent rendering inside the device callback
  std::uint64_t callbacks;     // callbacks that rendered
  std::uint64_t marks_dropped; // marks that found the notification queue full
  double output_latency;       // seconds the device stated when opened
  std::uint64_t reopened;      // times the device was reopened and restarted after a loss
  const char* host_api = "";   // the sound system the device opened on, e.g. "WASAPI" or "MME"; "" before
  int rate = 0;                // frames per second of the stream; 0 before it opened
};
PlayerStats player_stats();
