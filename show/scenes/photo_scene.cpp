// The photo scene: twelve visits, each its own picture, icon and tint. Back to front: a rotating, swaying
// grid of 512 icons, the picture with its drop shadow (jolting nearer on each beat), a translucent side
// panel carrying picture_13, and three nested spinning cubes above it. Visits alternate the card's side.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/beat.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "scenes/scenes.h"

#include <cmath>

constexpr float photo_fovy = 45.0f;  // degrees

// Beat kick, OpenGL units and units per second. The rate is a double, as the motion was tuned with it.
constexpr float kick_jump = -0.2f;     // a beat brings the picture this much nearer than rest
constexpr double kick_rate = 0.3;      // then it recedes at this speed...
constexpr float kick_limit = 0.4f;     // ...until its first value above this

// Picture: unit square at rest depth -1.5, bobbing; the shadow 0.02 right and lower, half-opaque black.
constexpr float picture_rest_z = -1.5f;
constexpr double picture_bob_height = 0.1;  // OpenGL units, a double like the kick rate
constexpr float picture_bob_rate = 5.0f;    // radians per second
constexpr float picture_y = -0.5f;
constexpr float shadow_dx = 0.02f;
constexpr float shadow_y = -0.52f;
constexpr float shadow_alpha = 0.5f;

// Side panel (tint darkened by 0.2, 60 % opaque) with the card hanging 0.12 below its lower edge.
constexpr float panel_y = -1.0f, panel_z = -2.0f, panel_width = 1.0f, panel_height = 2.0f;
constexpr float panel_darken = 0.2f;
constexpr float panel_alpha = 0.6f;
constexpr float card_y = -1.12f;

// Cubes: half sizes, half-opaque, nested at (cube x, 0.1, -2); rotation rates in degrees per second.
constexpr float cube_y = 0.1f, cube_z = -2.0f;
constexpr float cube_alpha = 0.5f;
constexpr float cube_half_1 = 0.2f, cube_half_2 = 0.22f, cube_half_3 = 0.19f;
constexpr float cube_spin_1 = 150.0f, cube_spin_2 = 100.0f, cube_spin_3 = 150.0f;

// The two mirror layouts: x of the picture, the panel and card, and the cubes.
struct PhotoLayout {
  float picture_x, card_x, cube_x;
};
constexpr PhotoLayout layout_card_left = {-0.2f, -1.5f, -0.95f};
constexpr PhotoLayout layout_card_right = {-0.9f, 0.5f, 0.95f};

// Icon grid: degrees per second about the line of sight; sway and depth in OpenGL units, rates in
// radians per second. The grid swings 5 units sideways, sways 1.5 more, and moves between z = -8 and -2.
constexpr float grid_spin = 50.0f;
constexpr float grid_sway = 1.5f, grid_sway_rate = 2.0f;
constexpr float grid_swing = 5.0f;
constexpr float grid_depth_swing = 3.0f, grid_depth_rate = 2.5f, grid_depth_centre = -5.0f;
constexpr float grid_left_column_x = -12.0f;  // column 0
constexpr float grid_top_row_y = 5.0f;        // row 0

// Depth is needed only where the cubes turn through the panel's plane, which hides their far half:
// every other layer lies wholly behind or wholly in front of what it overlaps on screen, so it is drawn
// depth-free (draw_depth_free_begin).

struct PhotoVariant {
  const unsigned char* picture;
  const std::uint32_t* picture_len;
  const unsigned char* icon;
  const std::uint32_t* icon_len;
  float tint[3];
};

static const PhotoVariant photo_variants[photo_variant_count] = {
    {picture_12, &picture_12_len, icon_11, &icon_11_len, {1.0f, 0.2f, 0.4f}},
    {picture_08, &picture_08_len, icon_07, &icon_07_len, {0.2f, 0.2f, 0.7f}},
    {picture_07, &picture_07_len, icon_06, &icon_06_len, {0.7f, 0.2f, 0.2f}},
    {picture_06, &picture_06_len, icon_05, &icon_05_len, {0.6f, 0.3f, 0.5f}},
    {picture_05, &picture_05_len, icon_04, &icon_04_len, {0.2f, 0.3f, 0.8f}},
    {picture_04, &picture_04_len, icon_03, &icon_03_len, {0.8f, 0.6f, 0.0f}},
    {picture_03, &picture_03_len, icon_02, &icon_02_len, {0.4f, 0.2f, 0.1f}},
    {picture_02, &picture_02_len, icon_01, &icon_01_len, {0.1f, 0.7f, 0.4f}},
    {picture_01, &picture_01_len, icon_00, &icon_00_len, {0.7f, 0.3f, 0.6f}},
    {picture_11, &picture_11_len, icon_10, &icon_10_len, {0.2f, 0.7f, 0.2f}},
    {picture_10, &picture_10_len, icon_09, &icon_09_len, {0.6f, 0.0f, 0.0f}},
    {picture_09, &picture_09_len, icon_08, &icon_08_len, {0.8f, 0.7f, 0.0f}},
};

std::int32_t photo_visits = 0;          // photo_scene_init: read as the variant, then incremented
float photo_clock = 0.0f;               // photo_scene_render, + dt first thing every frame
float grid_clock = 0.0f;                // icon_grid_draw, + dt every frame
float kick_depth = 0.0f;                // photo_scene_init (0), photo_scene_render; ring scenes too
float photo_tint[3] = {0.0f, 0.0f, 0.0f};   // photo_scene_init
std::uint32_t photo_picture_texture = 0;    // photo_scene_init
std::uint32_t photo_shadow_texture = 0;     // photo_scene_init
std::uint32_t photo_icon_texture = 0;       // photo_scene_init
std::uint32_t photo_card_texture = 0;       // photo_scene_init
GridCell icon_grid[icon_grid_cells];        // icon_grid_build

// One kept set of textures (picture, its shadow, icon, card), made once per context by
// photo_scene_prepare or the first visit: every visit decodes its picture and icon into theirs (the
// sizes never change), and the card, the same picture every visit, stays. A new 512x512 texture is a
// fresh MiB whose page faults alone can cost a few ms, and a decode about 0.7 ms, inside the frame
// that starts a visit.
enum PhotoSlot { picture_slot, shadow_slot, icon_slot, card_slot, photo_slot_count };
static std::uint32_t photo_kept_textures[photo_slot_count] = {};
static TextureExtent photo_kept_extents[photo_slot_count] = {};  // where each one's image can show
static int photo_kept_context = 0;  // display_context_count() when they were made

static std::uint32_t photo_texture(PhotoSlot slot, const unsigned char* data, std::uint32_t length) {
  if (photo_kept_context != display_context_count()) {
    for (std::uint32_t& kept : photo_kept_textures) kept = 0;
    photo_kept_context = display_context_count();
  }
  // The shadow is the picture's alpha alone: it is drawn black, so its colour would only be fetched.
  const TextureChannels channels = slot == shadow_slot ? TextureChannels::alpha : TextureChannels::rgba;
  std::uint32_t& kept = photo_kept_textures[slot];
  if (kept == 0) {
    kept = texture_from_embedded(data, length, &photo_kept_extents[slot], channels);
  } else if (slot != card_slot) {
    texture_refill(kept, data, length, &photo_kept_extents[slot], channels);
  }
  return kept;
}

void photo_scene_prepare() {
  photo_texture(card_slot, picture_13, picture_13_len);
  photo_texture(picture_slot, photo_variants[0].picture, *photo_variants[0].picture_len);
  photo_texture(shadow_slot, photo_variants[0].picture, *photo_variants[0].picture_len);
  photo_texture(icon_slot, photo_variants[0].icon, *photo_variants[0].icon_len);
}

void icon_grid_build() {
  // Column after column, each from its top row down.
  for (int c = 0; c < icon_grid_columns; ++c) {
    for (int k = 0; k < icon_grid_rows; ++k) {
      icon_grid[c * icon_grid_rows + k] = GridCell{static_cast<float>(c) + grid_left_column_x,
                                                   grid_top_row_y - static_cast<float>(k), 1.0f, 1.0f};
    }
  }
}

void icon_grid_draw(float dt) {
  // The sway uses the clock from before this frame's step; the swing and depth use the new value.
  const double sway = grid_sway * std::cos(static_cast<double>(grid_sway_rate * grid_clock));
  grid_clock += dt;
  const float g = grid_clock;
  const double depth = grid_depth_swing * std::sin(static_cast<double>(grid_depth_rate * g)) + grid_depth_centre;
  const double swing = grid_swing * std::sin(static_cast<double>(g));
  // A visit without a variant has no icon: the grid keeps time but shows nothing.
  if (photo_icon_texture == 0) return;
  draw_depth_free_begin();
  draw_textured_batch_begin(photo_icon_texture, 1.0f, 1.0f, 1.0f, 1.0f);
  for (const GridCell& cell : icon_grid) {
    draw_textured_batch_quad(static_cast<float>(swing + cell.x + sway), cell.y, static_cast<float>(depth), cell.width,
                             cell.height);
  }
  draw_textured_batch_end();
  draw_depth_free_end();
}

void photo_scene_init() {
  kick_depth = 0.0f;
  photo_tint[0] = photo_tint[1] = photo_tint[2] = 1.0f;
  photo_card_texture = photo_texture(card_slot, picture_13, picture_13_len);
  photo_picture_texture = 0;
  photo_shadow_texture = 0;
  photo_icon_texture = 0;
  if (photo_visits >= 0 && photo_visits < photo_variant_count) {
    const PhotoVariant& v = photo_variants[photo_visits];
    photo_picture_texture = photo_texture(picture_slot, v.picture, *v.picture_len);
    photo_shadow_texture = photo_texture(shadow_slot, v.picture, *v.picture_len);
    photo_icon_texture = photo_texture(icon_slot, v.icon, *v.icon_len);
    for (int i = 0; i < 3; ++i) photo_tint[i] = v.tint[i];
  }
  // The frame clear paints every frame of the visit in the tint.
  glClearColor(photo_tint[0], photo_tint[1], photo_tint[2], 1.0f);
  icon_grid_build();
  ++photo_visits;
}

// Expects identity modelview (current), texturing off; sets the projection; leaves identity, texturing off.
void photo_scene_render(float dt) {
  // Init has already counted this visit: odd counts are the even variants, drawn card left.
  const PhotoLayout& layout = (photo_visits % 2 != 0) ? layout_card_left : layout_card_right;
  const bool card_left = &layout == &layout_card_left;

  photo_clock += dt;
  const float t = photo_clock;

  if (beat_take()) {
    kick_depth = static_cast<float>(kick_jump + kick_rate * dt);
  } else if (kick_depth <= kick_limit) {
    kick_depth = static_cast<float>(kick_depth + kick_rate * dt);
  }

  set_perspective(photo_fovy);

  glPushMatrix();
  glRotatef(grid_spin * t, 0.0f, 0.0f, 1.0f);
  icon_grid_draw(dt);
  glPopMatrix();

  const double bob = picture_bob_height * std::sin(static_cast<double>(picture_bob_rate * t));
  const float picture_z = picture_rest_z - kick_depth;
  // The picture and its shadow lie in front of the grid and, in either layout, clear of the panel, card
  // and cubes on screen: depth neither hides them nor lets them hide anything, so they go without it.
  if (photo_picture_texture != 0) {
    draw_depth_free_begin();
    draw_textured_quad_clipped(photo_shadow_texture, photo_kept_extents[shadow_slot], layout.picture_x + shadow_dx,
                               static_cast<float>(bob + shadow_y), picture_z, 0.0f, 0.0f, 0.0f, shadow_alpha);
    draw_textured_quad_clipped(photo_picture_texture, photo_kept_extents[picture_slot], layout.picture_x,
                               static_cast<float>(bob + picture_y), picture_z, 1.0f, 1.0f, 1.0f, 1.0f);
    draw_depth_free_end();
  }

  // Tints below 0.2 make a negative component here; OpenGL clamps it to 0.
  draw_flat_quad(layout.card_x, panel_y, panel_z, panel_width, panel_height, photo_tint[0] - panel_darken,
                 photo_tint[1] - panel_darken, photo_tint[2] - panel_darken, panel_alpha);
  draw_depth_free_begin();
  draw_textured_quad_clipped(photo_card_texture, photo_kept_extents[card_slot], layout.card_x, card_y, panel_z, 1.0f,
                             1.0f, 1.0f, 1.0f);
  draw_depth_free_end();

  // The rotations are not undone in between: each cube turns inside the one before.
  glLoadIdentity();
  glTranslatef(layout.cube_x, cube_y, cube_z);
  const float sin_t = static_cast<float>(std::sin(static_cast<double>(t)));
  const float cos_t = static_cast<float>(std::cos(static_cast<double>(t)));
  if (card_left) {
    glRotatef(cube_spin_1 * t, -1.0f, 1.0f, -sin_t);
  } else {
    glRotatef(cube_spin_1 * t, 1.0f, 1.0f, sin_t);
  }
  draw_shadow_cube(cube_half_1, cube_alpha);
  glRotatef(cube_spin_2 * t, 1.0f, 1.0f, cos_t);
  draw_shadow_cube(cube_half_2, cube_alpha);
  glRotatef(cube_spin_3 * t, -1.0f, -1.0f, sin_t);
  draw_shadow_cube(cube_half_3, cube_alpha);
  glLoadIdentity();
}

void photo_scene_deinit() {}
