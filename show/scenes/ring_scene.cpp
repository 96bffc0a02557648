// The ring scenes: seven flat equilateral triangles, each a seventh of a turn from the last, make a
// 21-pointed star turning behind a picture card; a black copy set down-right and further back is its
// shadow. Each beat jolts the card nearer; between beats it drifts away without limit.
// Two members, a and b, differ only in picture and colours.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/beat.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "scenes/scenes.h"

#include <cmath>
#include <initializer_list>

constexpr float ring_fovy = 90.0f;  // degrees
constexpr double ring_pi = 3.14159265358979323846;

// Star: corners 18 units from the axis at z = -10 in the triangle's frame; the frame sits 10 further back
// (eye depth -20), its shadow at (1.5, -1.5) and 11 back. Turning 50 degrees per second, never wrapped.
constexpr double ring_radius = 18.0;
constexpr float ring_corner_z = -10.0f;
constexpr float ring_star_z = -10.0f;
constexpr float ring_shadow_x = 1.5f, ring_shadow_y = -1.5f, ring_shadow_z = -11.0f;
constexpr float ring_spin = 50.0f;

// Card: unit square at depth -0.8 - kick_depth; shadow 0.02 right and lower, half-opaque black.
constexpr float ring_card_x = -0.48f, ring_card_y = -0.5f;
constexpr float ring_card_shadow_x = -0.46f, ring_card_shadow_y = -0.52f;
constexpr float ring_card_z = -0.8f;
constexpr float ring_card_shadow_alpha = 0.5f;

// Kick, OpenGL units and units per second: a beat sets -0.2 + 0.3 dt, otherwise +0.3 dt with no bound.
// The same constants, of the same precision, as the photo scene's kick.
constexpr float ring_kick_jump = -0.2f;
constexpr double ring_kick_rate = 0.3;

struct RingMember {
  const unsigned char* picture;
  const std::uint32_t* picture_len;
  float background[4];
  float triangle[4];
};

static const RingMember ring_member_a = {picture_14, &picture_14_len, {0.8f, 0.4f, 0.3f, 1.0f}, {0.7f, 0.2f, 0.1f, 1.0f}};
static const RingMember ring_member_b = {picture_17, &picture_17_len, {0.3f, 0.7f, 0.8f, 1.0f}, {0.2f, 0.5f, 0.8f, 1.0f}};

RingState ring_a = {};  // ring_scene_a_init (texture, table), ring_scene_a_render (clock)
RingState ring_b = {};  // ring_scene_b_init (texture, table), ring_scene_b_render (clock)

static void ring_start(RingState& state, const RingMember& member) {
  kick_depth = 0.0f;
  state.texture = texture_from_embedded(member.picture, *member.picture_len, &state.extent);
  state.shadow_texture =
      texture_from_embedded(member.picture, *member.picture_len, nullptr, TextureChannels::alpha);
  set_perspective(ring_fovy);
  glClearColor(member.background[0], member.background[1], member.background[2], member.background[3]);
  // Corners clockwise as seen: a, a - 2pi/3, a - 4pi/3, with a rounded to float and the rest in double.
  for (int k = 0; k < ring_triangle_count; ++k) {
    const float a = static_cast<float>(2.0 * k * ring_pi / ring_triangle_count);
    RingTriangle& tri = state.table[k];
    tri.point[0][0] = static_cast<float>(std::cos(static_cast<double>(a)));
    tri.point[0][1] = static_cast<float>(std::sin(static_cast<double>(a)));
    tri.point[0][2] = ring_corner_z;
    for (int corner = 0; corner < 3; ++corner) {
      const double theta = static_cast<double>(a) - corner * 2.0 * ring_pi / 3.0;
      tri.point[corner + 1][0] = static_cast<float>(ring_radius * std::cos(theta));
      tri.point[corner + 1][1] = static_cast<float>(ring_radius * std::sin(theta));
      tri.point[corner + 1][2] = ring_corner_z;
    }
  }
}

static void ring_triangle_draw(const RingTriangle& tri) {
  glBegin(GL_TRIANGLES);
  for (int corner = 1; corner <= 3; ++corner) glVertex3f(tri.point[corner][0], tri.point[corner][1], tri.point[corner][2]);
  glEnd();
}

// Expects GL_MODELVIEW current and texturing off; leaves identity modelview, texturing off.
static void ring_render(RingState& state, const RingMember& member, float dt) {
  state.clock += dt;
  if (beat_take()) {
    kick_depth = static_cast<float>(ring_kick_rate * dt + ring_kick_jump);
  } else {
    kick_depth = static_cast<float>(kick_depth + ring_kick_rate * dt);
  }

  // Translate before rotating: both copies turn about their own centres and the shadow's offset stays put.
  // The shadow lies one unit behind, so it shows only where the coloured star leaves it uncovered. Every
  // coloured triangle lies at one depth and every shadow at another, all opaque: drawn after the whole
  // coloured star rather than each after its triangle, the shadows give the same pixels, and the
  // renderer drops the covered part of them before shading it.
  const float angle = ring_spin * state.clock;
  for (const bool shadow : {false, true}) {
    for (const RingTriangle& tri : state.table) {
      glLoadIdentity();
      if (shadow) {
        glTranslatef(ring_shadow_x, ring_shadow_y, ring_shadow_z);
      } else {
        glTranslatef(0.0f, 0.0f, ring_star_z);
      }
      glRotatef(angle, 0.0f, 0.0f, 1.0f);
      if (shadow) {
        glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
      } else {
        glColor4f(member.triangle[0], member.triangle[1], member.triangle[2], member.triangle[3]);
      }
      ring_triangle_draw(tri);
    }
  }
  glLoadIdentity();

  // The card and its shadow lie far in front of the star with nothing drawn after: depth-free.
  const float z = ring_card_z - kick_depth;
  draw_depth_free_begin();
  draw_textured_quad_clipped(state.shadow_texture, state.extent, ring_card_shadow_x, ring_card_shadow_y, z, 0.0f,
                             0.0f, 0.0f, ring_card_shadow_alpha);
  draw_textured_quad_clipped(state.texture, state.extent, ring_card_x, ring_card_y, z, 1.0f, 1.0f, 1.0f, 1.0f);
  draw_depth_free_end();
}

void ring_scene_a_init() {
  ring_start(ring_a, ring_member_a);
}
void ring_scene_a_render(float dt) {
  ring_render(ring_a, ring_member_a, dt);
}
void ring_scene_a_deinit() {}

void ring_scene_b_init() {
  ring_start(ring_b, ring_member_b);
}
void ring_scene_b_render(float dt) {
  ring_render(ring_b, ring_member_b, dt);
}
void ring_scene_b_deinit() {}
