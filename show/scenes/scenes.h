// The scene kinds of the programme, each a triple: init and deinit take nothing, render takes the frame
// time dt in seconds. Main thread only, with the display open. Every render expects the identity modelview
// matrix with GL_MODELVIEW current and texturing off, and leaves them so.
// Scene state lives at file scope for the whole run; it is declared here so tests can inspect it.
#pragma once
#include "display/draw.h"  // TextureExtent

#include <cstdint>

// ---- Photo scene: picture over a rotating icon grid, side card and spinning cubes; kicks on the beat.
void photo_scene_init();
void photo_scene_render(float dt);
void photo_scene_deinit();

struct GridCell {
  float x, y;           // lower-left corner in the grid's plane, OpenGL units
  float width, height;  // OpenGL units
};

constexpr int photo_variant_count = 12;
constexpr int icon_grid_columns = 32;
constexpr int icon_grid_rows = 16;
constexpr int icon_grid_cells = icon_grid_columns * icon_grid_rows;

extern std::int32_t photo_visits;  // photo_scene_init runs so far; never reset
extern float photo_clock;          // seconds of photo-scene frame time since the show began; never reset
extern float grid_clock;           // seconds of icon-grid frame time; never reset
// OpenGL units the picture is pushed back from rest (negative: nearer). Shared with the ring scenes;
// every init that uses it sets it to 0, so no value carries over between scenes.
extern float kick_depth;
extern float photo_tint[3];                 // r, g, b of the visit's variant; white when none
extern std::uint32_t photo_picture_texture; // 0 when the visit has no variant
extern std::uint32_t photo_shadow_texture;  // the picture's alpha alone; 0 when the visit has no variant
extern std::uint32_t photo_icon_texture;    // 0 when the visit has no variant
extern std::uint32_t photo_card_texture;    // picture_13, kept from visit to visit
extern GridCell icon_grid[icon_grid_cells];

// Makes the textures every visit refills, so that the first visit's frame does not pay for new ones.
// Needs the display open; the boot calls it while the music starts.
void photo_scene_prepare();
void icon_grid_build();
void icon_grid_draw(float dt);  // advances grid_clock, draws in the caller's modelview matrix

// ---- Flag transition: picture_15 spins at the viewer over an alternating background.
void flag_transition_init();
void flag_transition_render(float dt);
void flag_transition_deinit();

extern std::int32_t transition_visits;    // flag_transition_init runs so far; never reset
extern float transition_clock;            // seconds since the current transition started
extern std::uint32_t transition_texture;  // picture_15, made anew every visit

// ---- Card fly-ins: one card with a drop shadow moving along the viewing axis. Each member has one
// programme entry, so its init resets nothing: the values below are the program-start values.
void card_flyin_a_init();
void card_flyin_a_render(float dt);
void card_flyin_a_deinit();
void card_flyin_b_init();
void card_flyin_b_render(float dt);
void card_flyin_b_deinit();
void card_flyin_c_init();
void card_flyin_c_render(float dt);
void card_flyin_c_deinit();

extern std::uint32_t card_a_texture, card_b_texture, card_c_texture;
extern float card_a_clock, card_b_clock, card_c_clock;  // seconds of each member's frame time
extern float card_rise;      // a: OpenGL units the card has risen in the exit phase; starts 0
extern float card_alpha;     // a: card opacity in the exit phase, unbounded below; starts 1
extern float card_push;      // b: OpenGL units beats have pushed the card back; starts 0
extern float card_approach;  // b: approach term, held once past 2; starts -3

// ---- Ring scenes: a rotating 21-pointed star with its shadow behind a card that kicks on the beat.
void ring_scene_a_init();
void ring_scene_a_render(float dt);
void ring_scene_a_deinit();
void ring_scene_b_init();
void ring_scene_b_render(float dt);
void ring_scene_b_deinit();

constexpr int ring_triangle_count = 7;

struct RingTriangle {
  float point[4][3];  // 0: unit direction of corner 1 (not drawn); 1..3: corners, clockwise; z = -10
};

struct RingState {
  std::uint32_t texture;                    // the member's card picture
  std::uint32_t shadow_texture;             // its alpha alone, for the card's shadow
  TextureExtent extent;                     // where the picture can show
  RingTriangle table[ring_triangle_count];  // filled by the member's init
  float clock;                              // seconds of the member's frame time; not reset by init
};

extern RingState ring_a, ring_b;

// ---- Closing fade: draws nothing; the background darkens from pale blue to black.
void fade_scene_init();
void fade_scene_render(float dt);
void fade_scene_deinit();

extern float fade_clock;  // seconds of fade frame time; not reset by init
