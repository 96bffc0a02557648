#include "runtime/entries.h"

#include "audio/music.h"
#include "display/display.h"

// The window and context exist before the music starts. The device starts up, silent, while the
// window opens; without a window there is no show to hear, so no music starts.
void boot_scene_init() {
  music_open_device();
  display_open();
  if (display_is_open()) music_start();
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
