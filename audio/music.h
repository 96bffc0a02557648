// The show's music: the embedded module on the default output from the boot entry to the end entry,
// and the beat marks in it turned into beat_pending. Quiet on every failure: no sound, no beats.
// One implementation per platform; each executable links one (the platforms in CMakeLists.txt):
//   music_desktop.cpp    PortAudio through the player (Linux, Windows)
//   music_browser.cpp    Web Audio in the page
//   music_offscreen.cpp  none: the capture renders the soundtrack offline
// on_music_sync is the show's own (beat.cpp), whichever platform calls it.
#pragma once
#include <cstdint>

// Main thread, before display_open; returns at once. The output device starts up, playing silence,
// while the window opens, so music_start has only the module left to start.
void music_open_device();
// Main thread, once, after display_open. Returns a frame before the music's first row is heard (at
// most about 2 s later), so the frames that follow are seen with it.
void music_start();
// Main thread, once, before display_close: silent at once, no sync after it. Returns within half a
// second whatever the device does.
void music_stop();

// The platform's sync callback, once per beat mark heard (the desktop's notifier thread, the page's
// frame loop): raises beat_pending.
// Arguments (sync handle, the mark's x, user value) are ignored.
void on_music_sync(std::uint32_t handle, std::uint32_t data, std::uint32_t user);
