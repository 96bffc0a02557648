// The closing fade: nothing is drawn; the background darkens from the last transition's pale blue to
// black over two seconds. A colour set in the render clears the next frame, so the first frame shows
// the init's colour with no jump from the transition before.
#include "display/gl.h"
#include "scenes/scenes.h"

constexpr float fade_start[3] = {0.5f, 0.5f, 1.0f};  // the fifteenth transition's background
constexpr float fade_rate = 0.5f;                     // colour units per second, each component

float fade_clock = 0.0f;  // fade_scene_render, + dt; one programme entry, so init leaves it

void fade_scene_init() {
  // Projection and every other state stay as the transition left them: nothing is drawn.
  glClearColor(fade_start[0], fade_start[1], fade_start[2], 1.0f);
}

// Expects and leaves whatever matrices it finds: it only sets the clear colour. OpenGL clamps negative
// components, so the background stays black once there.
void fade_scene_render(float dt) {
  fade_clock += dt;
  const float h = fade_clock * fade_rate;
  glClearColor(fade_start[0] - h, fade_start[1] - h, fade_start[2] - h, 1.0f);
}

void fade_scene_deinit() {}
