// The flag transition: one second in which picture_15 spins about the line of sight while it rushes from
// 20 units away to the eye, over a background that alternates between two colours from visit to visit.
// It leaves the beat alone, so a beat heard now is taken by the next scene that listens.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "scenes/scenes.h"

constexpr float transition_fovy = 45.0f;    // degrees
constexpr float transition_speed = 20.0f;   // OpenGL units per second toward the viewer
constexpr float transition_start_z = -20.0f;
constexpr float transition_spin = 350.0f;   // degrees per second, clockwise as seen
constexpr float transition_half = 0.5f;     // half side of the unit square, centred on the axis
constexpr float transition_colour_even[4] = {0.5f, 0.5f, 1.0f, 1.0f};  // 1st, 3rd, ... 15th
constexpr float transition_colour_odd[4] = {1.0f, 0.7f, 0.0f, 1.0f};   // 2nd, 4th, ... 14th

std::int32_t transition_visits = 0;    // flag_transition_init, + 1 at its end; its parity picks the colour
float transition_clock = 0.0f;         // flag_transition_init (0), flag_transition_render (+ dt)
std::uint32_t transition_texture = 0;  // flag_transition_init

void flag_transition_init() {
  // The render relies on this projection and never sets its own.
  set_perspective(transition_fovy);
  transition_clock = 0.0f;
  transition_texture = texture_from_embedded(picture_15, picture_15_len);
  const float* colour = (transition_visits % 2 == 0) ? transition_colour_even : transition_colour_odd;
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  ++transition_visits;
}

// Expects GL_MODELVIEW current and texturing off; leaves identity modelview, texturing off.
void flag_transition_render(float dt) {
  transition_clock += dt;
  const float c = transition_clock;
  // From c = 0.995 on the square is inside the near plane and clipped away: only the background shows.
  const float z = transition_speed * c + transition_start_z;

  // The one thing drawn: depth decides nothing.
  draw_depth_free_begin();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, transition_texture);
  glLoadIdentity();
  glPushMatrix();
  glRotatef(transition_spin * c, 0.0f, 0.0f, -1.0f);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The corners and mapping of a unit textured quad at (-0.5, -0.5); the third coordinate carries z.
  glBegin(GL_QUADS);
  glTexCoord3f(0.0f, 0.0f, z);
  glVertex3f(-transition_half, -transition_half, z);
  glTexCoord3f(0.0f, 1.0f, z);
  glVertex3f(-transition_half, transition_half, z);
  glTexCoord3f(1.0f, 1.0f, z);
  glVertex3f(transition_half, transition_half, z);
  glTexCoord3f(1.0f, 0.0f, z);
  glVertex3f(transition_half, -transition_half, z);
  glEnd();
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  draw_depth_free_end();
}

void flag_transition_deinit() {}
