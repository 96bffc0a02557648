// The show's music: the embedded module on the default output from the boot entry to the end entry,
// and the beat marks in it turned into beat_pending. Quiet on every failure: no sound, no beats.
#pragma once
#include <cstdint>

// Main thread, once, after display_open. Returns when the music's first row is heard (at most about
// 2 s later), so the frames that follow start with it.
void music_start();
void music_stop();   // main thread, once, before display_close: silent at once, no sync after it

// The player's sync callback, on its notifier thread, once per beat mark heard: raises beat_pending.
// Arguments (sync handle, the mark's x, user value) are ignored.
void on_music_sync(std::uint32_t handle, std::uint32_t data, std::uint32_t user);
