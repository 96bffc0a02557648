// The show's music: the embedded module on the default output from the boot entry to the end entry,
// and the beat marks in it turned into beat_pending. Quiet on every failure: no sound, no beats.
// One implementation per platform; each executable links one (the platforms in CMakeLists.txt):
//   platform/desktop/music_desktop.cpp      PortAudio through the player (Linux, Windows)
//   platform/browser/music_browser.cpp      Web Audio in the page
//   platform/offscreen/music_offscreen.cpp  none: the capture renders the soundtrack offline
// on_music_sync is the show's own (beat.cpp), whichever platform calls it.
#pragma once
#include <cstdint>

// The start hold, on every platform: the programme's slots are laid on the music's patterns, so its
// time 0 is the moment the module's first row is heard, less music_picture_lead, since a frame
// reaches the screen about a frame after its tick starts (drawing, the swap) and each picture should
// meet the music it was drawn for. An output that takes longer than music_start_wait to play row 0
// is not waited for. Seconds.
constexpr double music_start_wait = 2.0;
constexpr double music_picture_lead = 1.0 / 60.0;

// The show's end, however it is asked for and whatever the sound device or a beat's sync call does:
// from the asking to the process gone and the desktop's mode back, seconds.
constexpr double show_end_bound = 0.5;
// Of it, what closing the window and the process's own exit take once the music has stopped (about
// 50 ms measured with a frozen sound server); the music's stop, music_stop's or the exit-time one,
// has the rest. Seconds.
constexpr double show_close_allowance = 0.1;
constexpr double music_stop_bound = show_end_bound - show_close_allowance;

// Main thread, before display_open; returns at once. The output device starts up, playing silence,
// while the window opens, so music_start has only the module left to start.
void music_open_device();
// Main thread, once, after music_open_device and display_open: the module starts; returns at once.
void music_start();
// Main thread, after music_start, until it says true: waits at most `look` seconds for the output to
// start, and once it has, until music_picture_lead before the music's first row is heard, so the
// frames that follow are seen with it. True then, or when there is no music to wait for, or
// music_start_wait after music_start; false while the output has not yet started, so the caller
// can look at its window in between. The page cannot wait: its frame loop holds the programme's
// clock instead, and this says true at once.
bool music_started(double look);
// Main thread, once, before display_close: silent at once, no sync after it. Returns within
// music_stop_bound whatever the device does.
void music_stop();

// Once per beat mark heard, from the platform's one way in (audio/beat.h names them): raises
// beat_pending. The show jolts on every mark alike, so the mark itself is not passed.
void on_music_sync();
