#include "entries.h"

#include "audio/music.h"
#include "display/display.h"
#include "scenes/scenes.h"

// How often the window is looked at while the music's output starts, seconds: a frame.
constexpr double boot_look_interval = 1.0 / 60.0;

// The window and context exist before the music starts. The device starts up, silent, while the
// window opens; without a window there is no show to hear, so no music starts. Until the output
// plays (over a second on some), the window stays black and answers: an Esc or a close request then
// ends the show at once, as at any later frame. The photo scene makes its textures in that wait.
void boot_scene_init() {
  music_open_device();
  display_open();
  if (!display_is_open()) return;
  music_start();
  photo_scene_prepare();
  while (!music_started(boot_look_interval)) {
    frame_clear();
    frame_present();
    if (display_esc_down() || !display_is_open()) return;
  }
}

// Boot frames are only cleared, to the context's initial black.
void boot_scene_render(float) {}
void boot_scene_deinit() {}

// The music stops before the display goes.
void end_scene_init() {
  music_stop();
  display_close();
}

// The rest of the closing tick finds no display; clear and present then do nothing.
void end_scene_render(float) {}
void end_scene_deinit() {}
