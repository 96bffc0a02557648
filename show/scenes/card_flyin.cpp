// The card fly-ins: one picture as a card with a drop shadow, moving toward the viewer over a single
// colour. card_flyin_a rises and fades out at its end, card_flyin_b is pushed back by each beat,
// card_flyin_c just approaches. Each member has one programme entry, so no init resets its state.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/beat.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "scenes/scenes.h"

constexpr float card_fovy = 50.0f;  // degrees

// Card: unit square at (-0.5, -0.5); shadow 0.02 right and lower, half-opaque black, same depth.
constexpr float card_x = -0.5f, card_y = -0.5f;
constexpr float card_shadow_x = -0.48f, card_shadow_y = -0.52f;
constexpr float card_shadow_alpha = 0.5f;

// Depth z = clock * speed + start, OpenGL units; speeds in units per second.
constexpr float card_a_speed = 0.35f, card_a_start = -3.0f;
constexpr float card_c_speed = 0.45f, card_c_start = -4.0f;
constexpr float card_b_speed = 0.4f, card_b_start = -3.0f;

// card_flyin_a's exit phase starts where the card reaches this depth (at 6 s of its clock); it then rises
// 2 units per second until one step above 1, and fades 4 per second without bound.
constexpr float card_exit_z = -0.9f;
constexpr float card_rise_limit = 1.0f;
constexpr float card_rise_rate = 2.0f;
constexpr float card_fade_rate = 4.0f;

// card_flyin_b: the approach holds at its first value above this; each beat pushes 0.5 further back.
constexpr float card_approach_limit = 2.0f;
constexpr float card_beat_push = 0.5f;

constexpr float card_a_background[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float card_b_background[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr float card_c_background[4] = {0.0f, 0.0f, 1.0f, 1.0f};

std::uint32_t card_a_texture = 0;  // card_flyin_a_init: picture_16
std::uint32_t card_b_texture = 0;  // card_flyin_b_init: picture_00
std::uint32_t card_c_texture = 0;  // card_flyin_c_init: picture_18
float card_a_clock = 0.0f;         // card_flyin_a_render, + dt
float card_b_clock = 0.0f;         // card_flyin_b_render, + dt
float card_c_clock = 0.0f;         // card_flyin_c_render, + dt
float card_rise = 0.0f;            // card_flyin_a_render, exit phase
float card_alpha = 1.0f;           // card_flyin_a_render, exit phase
float card_push = 0.0f;            // card_flyin_b_render, + 0.5 per beat taken; never decays
float card_approach = -3.0f;       // card_flyin_b_render; the start value only has to pass the first test

// Each member's picture: where it can show, and its alpha alone for the shadow.
struct CardPicture {
  std::uint32_t shadow_texture;
  TextureExtent extent;
};
static CardPicture card_a_picture, card_b_picture, card_c_picture;  // the members' inits

static std::uint32_t card_start(const unsigned char* picture, std::uint32_t length, const float (&background)[4],
                                CardPicture& made) {
  set_perspective(card_fovy);
  const std::uint32_t texture = texture_from_embedded(picture, length, &made.extent);
  made.shadow_texture = texture_from_embedded(picture, length, nullptr, TextureChannels::alpha);
  // Set before the entry's first clear, so the background holds from its first frame.
  glClearColor(background[0], background[1], background[2], background[3]);
  return texture;
}

// Shadow first, card second at the same depth, the card covering all but a thin dark edge. Nothing
// else is drawn, so depth decides nothing: the card is drawn depth-free.
static void card_draw_with_shadow(std::uint32_t texture, const CardPicture& picture, float z) {
  draw_depth_free_begin();
  draw_textured_quad_clipped(picture.shadow_texture, picture.extent, card_shadow_x, card_shadow_y, z, 0.0f, 0.0f,
                             0.0f, card_shadow_alpha);
  draw_textured_quad_clipped(texture, picture.extent, card_x, card_y, z, 1.0f, 1.0f, 1.0f, 1.0f);
  draw_depth_free_end();
}

void card_flyin_a_init() {
  card_a_texture = card_start(picture_16, picture_16_len, card_a_background, card_a_picture);
}

// Expects identity modelview (current), texturing off; leaves them so.
void card_flyin_a_render(float dt) {
  card_a_clock += dt;
  const float z = card_a_clock * card_a_speed + card_a_start;
  if (z < card_exit_z) {
    card_draw_with_shadow(card_a_texture, card_a_picture, z);
    return;
  }
  // Exit phase, every frame from here on: testing before the step lets the rise end one step above 1.
  if (card_rise <= card_rise_limit) card_rise += card_rise_rate * dt;
  card_alpha -= card_fade_rate * dt;  // below 0 OpenGL clamps it: the card stays invisible
  draw_depth_free_begin();
  draw_textured_quad_clipped(card_a_texture, card_a_picture.extent, card_x, card_rise + card_y, z, 1.0f, 1.0f, 1.0f,
                             card_alpha);
  draw_depth_free_end();
}

void card_flyin_a_deinit() {}

void card_flyin_b_init() {
  // A beat heard during card_flyin_a stays pending and pushes this card back on its first frame.
  card_b_texture = card_start(picture_00, picture_00_len, card_b_background, card_b_picture);
}

// Expects identity modelview (current), texturing off; leaves them so.
void card_flyin_b_render(float dt) {
  card_b_clock += dt;
  if (beat_take()) card_push += card_beat_push;
  // Testing the previous value: the approach follows the clock until it first passes 2, then holds.
  if (card_approach <= card_approach_limit) card_approach = card_b_clock * card_b_speed;
  const float z = card_approach + card_b_start - card_push;
  card_draw_with_shadow(card_b_texture, card_b_picture, z);
}

void card_flyin_b_deinit() {}

void card_flyin_c_init() {
  card_c_texture = card_start(picture_18, picture_18_len, card_c_background, card_c_picture);
}

// Expects identity modelview (current), texturing off; leaves them so.
void card_flyin_c_render(float dt) {
  card_c_clock += dt;
  card_draw_with_shadow(card_c_texture, card_c_picture, card_c_clock * card_c_speed + card_c_start);
}

void card_flyin_c_deinit() {}
