// The show's music: the embedded module on the default output from the boot entry to the end entry,
// and the beat marks in it turned into beat_pending. Quiet on every failure: no sound, no beats.
#pragma once
#include <cstdint>

void music_start();  // main thread, once, after display_open
void music_stop();   // main thread, once, before display_close: silent at once, no sync after it

// The player's sync callback, on its notifier thread, once per beat mark heard: raises beat_pending.
// Arguments (sync handle, the mark's x, user value) are ignored.
void on_music_sync(std::uint32_t handle, std::uint32_t data, std::uint32_t user);
