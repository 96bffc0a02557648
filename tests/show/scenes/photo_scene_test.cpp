// The photo scene's rules, driven frame by frame with chosen frame times and beats: the kick, the clocks
// that run on across visits, the variant table with its two alternating layouts, and a visit beyond the
// twelfth, which the programme never makes.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/beat.h"
#include "scene_probe.h"
#include "scenes/scenes.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using PhotoScene = SceneTest;

struct KickFrame {
  float dt;       // seconds
  int beats;      // beats raised just before the frame
  float expected; // kick_depth after the frame
};

struct KickCase {
  const char* name;
  bool beat_before_init;  // raised while the scene before ran
  std::vector<KickFrame> frames;
};

std::vector<KickFrame> repeat(int count, KickFrame frame) {
  return std::vector<KickFrame>(count, frame);
}

std::vector<KickFrame> growth_without_beats() {
  // 0.03 per frame of 0.1 s up to 0.39, one more step to 0.42, the first value above 0.4, then held.
  std::vector<KickFrame> frames;
  for (int i = 1; i <= 13; ++i) frames.push_back({0.1f, 0, 0.03f * i});
  for (int i = 0; i < 4; ++i) frames.push_back({0.1f, 0, 0.42f});
  return frames;
}

TEST_F(PhotoScene, KickFollowsTheBeatTable) {
  std::vector<KickFrame> beat_after_growth = growth_without_beats();
  beat_after_growth.push_back({0.05f, 1, -0.185f});
  beat_after_growth.push_back({0.05f, 0, -0.17f});
  const KickCase cases[] = {
      {"grows 0.3 per second and stops at its first value above 0.4", false, growth_without_beats()},
      {"a beat sets -0.2 + 0.3 dt whatever came before", false, beat_after_growth},
      {"beats on consecutive frames never go below -0.2", false, repeat(3, {0.02f, 1, -0.194f})},
      {"several beats between two frames are one kick", false, {{0.1f, 3, -0.17f}, {0.1f, 0, -0.14f}}},
      {"a beat left pending by the scene before kicks the first frame", true, {{0.02f, 0, -0.194f}}},
      {"a frame time of 0 still takes the beat", false, {{0.0f, 1, -0.2f}, {0.0f, 0, -0.2f}}},
  };
  for (const KickCase& c : cases) {
    SCOPED_TRACE(c.name);
    beat_pending = c.beat_before_init ? 1 : 0;
    photo_visits = 0;
    photo_scene_init();
    EXPECT_EQ(kick_depth, 0.0f);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      for (int b = 0; b < c.frames[i].beats; ++b) beat_pending = 1;
      frame(photo_scene_render, c.frames[i].dt);
      EXPECT_NEAR(kick_depth, c.frames[i].expected, 1e-5) << "frame " << i;
      EXPECT_EQ(beat_pending.load(), 0);
    }
  }
}

TEST_F(PhotoScene, ClocksRunOnAcrossVisitsAndTheFirstFrameAdvancesThem) {
  photo_visits = 0;
  photo_scene_init();
  const float photo_before = photo_clock, grid_before = grid_clock;
  frame(photo_scene_render, 0.25f);
  EXPECT_EQ(photo_clock, photo_before + 0.25f);
  EXPECT_EQ(grid_clock, grid_before + 0.25f);

  kick_depth = 0.3f;
  photo_scene_init();  // the next visit
  EXPECT_EQ(kick_depth, 0.0f);
  EXPECT_EQ(photo_clock, photo_before + 0.25f);
  EXPECT_EQ(grid_clock, grid_before + 0.25f);
  frame(photo_scene_render, 0.5f);
  EXPECT_EQ(photo_clock, photo_before + 0.75f);
  EXPECT_EQ(grid_clock, grid_before + 0.75f);

  // 32 columns of 16, column after column, each from the top row down.
  EXPECT_EQ(icon_grid[0].x, -12.0f);
  EXPECT_EQ(icon_grid[0].y, 5.0f);
  EXPECT_EQ(icon_grid[15].y, -10.0f);
  EXPECT_EQ(icon_grid[16].x, -11.0f);
  EXPECT_EQ(icon_grid[511].x, 19.0f);
  EXPECT_EQ(icon_grid[511].y, -10.0f);
  EXPECT_EQ(icon_grid[511].width, 1.0f);
  EXPECT_EQ(icon_grid[511].height, 1.0f);
}

struct Variant {
  const unsigned char* picture;
  std::uint32_t picture_len;
  const unsigned char* icon;
  std::uint32_t icon_len;
  float tint[3];
  bool card_left;
};

std::vector<Variant> variant_table() {
  return {
      {picture_12, picture_12_len, icon_11, icon_11_len, {1.0f, 0.2f, 0.4f}, true},
      {picture_08, picture_08_len, icon_07, icon_07_len, {0.2f, 0.2f, 0.7f}, false},
      {picture_07, picture_07_len, icon_06, icon_06_len, {0.7f, 0.2f, 0.2f}, true},
      {picture_06, picture_06_len, icon_05, icon_05_len, {0.6f, 0.3f, 0.5f}, false},
      {picture_05, picture_05_len, icon_04, icon_04_len, {0.2f, 0.3f, 0.8f}, true},
      {picture_04, picture_04_len, icon_03, icon_03_len, {0.8f, 0.6f, 0.0f}, false},
      {picture_03, picture_03_len, icon_02, icon_02_len, {0.4f, 0.2f, 0.1f}, true},
      {picture_02, picture_02_len, icon_01, icon_01_len, {0.1f, 0.7f, 0.4f}, false},
      {picture_01, picture_01_len, icon_00, icon_00_len, {0.7f, 0.3f, 0.6f}, true},
      {picture_11, picture_11_len, icon_10, icon_10_len, {0.2f, 0.7f, 0.2f}, false},
      {picture_10, picture_10_len, icon_09, icon_09_len, {0.6f, 0.0f, 0.0f}, true},
      {picture_09, picture_09_len, icon_08, icon_08_len, {0.8f, 0.7f, 0.0f}, false},
  };
}

float clamped(float v) {
  return v < 0.0f ? 0.0f : v;
}

TEST_F(PhotoScene, EachVisitShowsItsVariantInAlternatingLayouts) {
  const std::vector<std::uint8_t> side_card = texels_of(texture_from_embedded(picture_13, picture_13_len));
  const std::vector<Variant> variants = variant_table();
  for (int v = 0; v < photo_variant_count; ++v) {
    SCOPED_TRACE("variant " + std::to_string(v));
    const Variant& want = variants[v];
    photo_visits = v;
    photo_scene_init();
    EXPECT_EQ(photo_visits, v + 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(photo_tint[i], want.tint[i]);
    EXPECT_EQ(clear_colour(), (std::array<float, 4>{want.tint[0], want.tint[1], want.tint[2], 1.0f}));
    const std::vector<std::uint8_t> picture = texels_of(texture_from_embedded(want.picture, want.picture_len));
    EXPECT_EQ(texels_of(photo_picture_texture), picture);
    // The shadow keeps the picture's alpha alone, which reads back black.
    std::vector<std::uint8_t> alpha_only = picture;
    for (size_t i = 0; i < alpha_only.size(); i += 4) alpha_only[i] = alpha_only[i + 1] = alpha_only[i + 2] = 0;
    EXPECT_EQ(texels_of(photo_shadow_texture), alpha_only);
    EXPECT_EQ(texels_of(photo_icon_texture), texels_of(texture_from_embedded(want.icon, want.icon_len)));
    EXPECT_EQ(texels_of(photo_card_texture), side_card);

    // The side panel is the one 60 %-opaque draw: tint less 0.2 (a negative component reaches OpenGL
    // and comes back clamped to 0), on the left or the right half of the screen.
    frame_clear();
    const auto polygons = capture_polygons([] { photo_scene_render(0.01f); });
    const auto panel = with_colour(polygons, clamped(want.tint[0] - 0.2f), clamped(want.tint[1] - 0.2f),
                                   clamped(want.tint[2] - 0.2f), 0.6f);
    ASSERT_FALSE(panel.empty());
    const Box box = window_box(panel);
    if (want.card_left) {
      EXPECT_LT(box.max_x, display_width / 2.0);
    } else {
      EXPECT_GT(box.min_x, display_width / 2.0);
    }
  }
}

// Visits refill one set of textures rather than making four a visit; a display opened again is a new
// context, where the old names mean nothing (or another texture), so the set is made anew there.
TEST_F(PhotoScene, VisitsShareOneSetOfTexturesMadeAnewInEachContext) {
  const auto names = [] {
    return std::vector<std::uint32_t>{photo_picture_texture, photo_shadow_texture, photo_icon_texture,
                                      photo_card_texture};
  };
  const auto as_made = [](std::uint32_t texture) {
    if (!glIsTexture(texture)) return false;
    GLint filter = 0, wrap = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    return filter == GL_LINEAR && wrap == GL_CLAMP;
  };
  photo_visits = 0;
  photo_scene_init();
  const std::vector<std::uint32_t> first = names();
  photo_scene_init();
  EXPECT_EQ(names(), first);

  display_close();
  display_open();
  ASSERT_TRUE(display_is_open());
  glMatrixMode(GL_MODELVIEW);
  const std::vector<Variant> variants = variant_table();
  photo_scene_init();
  for (std::uint32_t texture : names()) EXPECT_TRUE(as_made(texture)) << "texture " << texture;
  EXPECT_EQ(texels_of(photo_picture_texture),
            texels_of(texture_from_embedded(variants[2].picture, variants[2].picture_len)));
}

TEST_F(PhotoScene, AVisitBeyondTheTwelfthIsWhiteAndShowsOnlyTheSideCard) {
  for (int v : {0, photo_variant_count}) {
    SCOPED_TRACE(v);
    photo_visits = v;
    photo_scene_init();
    frame_clear();
    const auto white = with_colour(capture_polygons([] { photo_scene_render(0.01f); }), 1, 1, 1, 1);
    ASSERT_FALSE(white.empty());
    // Both visits are drawn card left: the side card ends 0.5 left of centre at depth 2, x = 422.7;
    // the picture starts 0.2 left of centre, nearer, and the icons are everywhere.
    const double card_right_edge = display_width / 2.0 - 0.5 * 360.0 / (2.0 * std::tan(M_PI / 8.0));
    if (v == photo_variant_count) {
      EXPECT_EQ(photo_picture_texture, 0u);
      EXPECT_EQ(photo_shadow_texture, 0u);
      EXPECT_EQ(photo_icon_texture, 0u);
      EXPECT_EQ(clear_colour(), (std::array<float, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
      EXPECT_LT(window_box(white).max_x, card_right_edge + 0.5);
    } else {
      EXPECT_GT(window_box(white).max_x, card_right_edge + 100.0);
    }
  }
}

}  // namespace
