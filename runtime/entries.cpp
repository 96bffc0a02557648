#include "runtime/entries.h"

#include "display/display.h"

void boot_scene_init() {
  display_open();
}

// Boot frames are only cleared, to the context's initial black.
void boot_scene_render(float) {}
void boot_scene_deinit() {}

void end_scene_init() {
  display_close();
}

// The rest of the closing tick finds no display; clear and present then do nothing.
void end_scene_render(float) {}
void end_scene_deinit() {}
