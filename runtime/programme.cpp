#include "runtime/programme.h"

#include "runtime/entries.h"
#include "runtime/timeline.h"

// Holds the show's running time until the scenes take its place.
static void blank_render(float) {}

void show_programme_register() {
  timeline_add(boot_scene_init, boot_scene_render, boot_scene_deinit, 0.01f);
  timeline_add(nullptr, blank_render, nullptr, 114.52f);
  timeline_add(end_scene_init, end_scene_render, end_scene_deinit, 1.0f);
}
