// The shared primitives on a real context, read back as pixels: where each lands relative to the caller's
// matrix, how a textured quad maps its texture, what a negative colour becomes, why the shadow cube's
// face order matters, and the clip a scene puts round a draw, with the screen box it is given. The
// projection maps one eye-space unit to one pixel, origin at the lower left.
#include "assets/texture.h"
#include "display/display.h"
#include "display/display_shared.h"
#include "display/draw.h"
#include "display/gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<int, 3>;
constexpr Pixel white = {255, 255, 255};
constexpr Pixel red = {255, 0, 0};
constexpr Pixel green = {0, 255, 0};

Pixel pixel_at(int x, int y) {  // window pixels from the lower left
  std::uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Pixel{p[0], p[1], p[2]};
}

std::array<float, 16> modelview() {
  std::array<float, 16> m{};
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  return m;
}

// An 8x8 opaque picture, left half red, right half green, in the show's TGA form.
std::uint32_t half_red_half_green_texture() {
  constexpr int side = 8;
  std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, side, 0, side, 0, 32, 0x08};
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (x < side / 2) file.insert(file.end(), {0, 0, 255, 255});
      else file.insert(file.end(), {0, 255, 0, 255});
    }
  }
  return texture_from_embedded(file.data(), static_cast<std::uint32_t>(file.size()));
}

class Primitives : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_open(); }
  static void TearDownTestSuite() { display_close(); }
  void SetUp() override {
    ASSERT_TRUE(display_is_open()) << "needs an X display; ./scripts/test provides one";
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, display_width, 0.0, display_height, -1000.0, 1000.0);  // +z toward the viewer
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
};

TEST_F(Primitives, FlatQuadIgnoresTheCallersFrameAndLeavesItUnchanged) {
  glTranslatef(300.0f, 200.0f, 0.0f);
  glRotatef(37.0f, 0.0f, 0.0f, 1.0f);
  glScalef(2.0f, 3.0f, 1.0f);
  const std::array<float, 16> before = modelview();

  draw_flat_quad(100.0f, 100.0f, 0.0f, 50.0f, 40.0f, 1.0f, 0.0f, 0.0f, 1.0f);

  EXPECT_EQ(modelview(), before);
  // Where the identity puts it: x 100..150, y 100..140.
  EXPECT_EQ(pixel_at(102, 102), red);
  EXPECT_EQ(pixel_at(147, 137), red);
  EXPECT_EQ(pixel_at(153, 120), white);
  EXPECT_EQ(pixel_at(125, 143), white);
  EXPECT_EQ(pixel_at(97, 120), white);
}

TEST_F(Primitives, TexturedQuadFollowsTheCallersFrameAndAHalfWidthShowsTheLeftHalf) {
  const std::uint32_t texture = half_red_half_green_texture();
  glBindTexture(GL_TEXTURE_2D, 0);

  // A unit quad shows both halves; one of width 0.5 shows only the left half, not the whole squeezed.
  glLoadIdentity();
  glScalef(200.0f, 200.0f, 1.0f);
  draw_textured_quad(texture, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  draw_textured_quad(texture, 2.0f, 0.5f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(pixel_at(130, 200), red);    // s = 0.15
  EXPECT_EQ(pixel_at(270, 200), green);  // s = 0.85
  EXPECT_EQ(pixel_at(430, 200), red);    // s = 0.15
  EXPECT_EQ(pixel_at(470, 200), red);    // s = 0.35; squeezed it would be 0.7, green
  EXPECT_EQ(pixel_at(505, 200), white);  // the quad ends at x = 500

  // Inside a frame turned a quarter turn the quad turns with it: its width now runs up the screen.
  const std::array<float, 16> before = [] {
    glLoadIdentity();
    glTranslatef(900.0f, 300.0f, 0.0f);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    glScalef(200.0f, 200.0f, 1.0f);
    return modelview();
  }();
  draw_textured_quad(texture, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(modelview(), before);
  EXPECT_EQ(pixel_at(800, 330), red);    // s = 0.15
  EXPECT_EQ(pixel_at(800, 470), green);  // s = 0.85
  EXPECT_EQ(pixel_at(920, 400), white);

  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), texture);
}

TEST_F(Primitives, ANegativeColourComponentShowsAsZero) {
  draw_flat_quad(100.0f, 100.0f, 0.0f, 50.0f, 50.0f, -0.2f, 0.6f, 0.0f, 1.0f);
  EXPECT_EQ(pixel_at(120, 120), (Pixel{0, 153, 0}));
}

TEST_F(Primitives, ShadowCubeBackFaceComesFirstSoTheFrontBlendsOverIt) {
  // Looking down z, the centre is covered by face 1 (z = -s) and face 2 (z = +s). Drawn back first,
  // both darken white by half: a quarter is left. Front first would hide the back: half would be left.
  glTranslatef(640.0f, 360.0f, 0.0f);
  draw_shadow_cube(100.0f, 0.5f);
  const Pixel centre = pixel_at(640, 360);
  for (int channel : centre) EXPECT_NEAR(channel, 64, 1);
  EXPECT_EQ(pixel_at(745, 360), white);

  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_shadow_cube(0.0f, 1.0f);
  EXPECT_EQ(pixel_at(640, 360), white);
}

// Two boxes of window pixels: where a draw's red pixels lie, or nowhere (width 0) when there are none.
ViewRect red_pixels() {
  std::vector<std::uint8_t> rgba(display_width * display_height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, display_width, display_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int left = display_width, bottom = display_height, right = -1, top = -1;
  for (int y = 0; y < display_height; ++y) {
    for (int x = 0; x < display_width; ++x) {
      const std::uint8_t* p = &rgba[(y * display_width + x) * 4];
      if (p[0] != 255 || p[1] != 0) continue;
      left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    }
  }
  return right < 0 ? ViewRect{0, 0, 0, 0} : ViewRect{left, bottom, right - left + 1, top - bottom + 1};
}

TEST_F(Primitives, AScreenBoxHoldsWhereItsRectangleShowsAndAPixelMoreAtMost) {
  for (const ViewRect picture : {ViewRect{0, 0, display_width, display_height}, ViewRect{100, 50, 640, 360}}) {
    SCOPED_TRACE(std::to_string(picture.x) + "," + std::to_string(picture.y));
    display_set_viewport(picture);
    set_perspective(45.0f);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_flat_quad(-0.7f, -0.3f, -2.5f, 1.1f, 0.55f, 1.0f, 0.0f, 0.0f, 1.0f);
    const ViewRect drawn = red_pixels();
    const ViewRect box = display_screen_box(-0.7f, -0.3f, 0.4f, 0.25f, -2.5f, 0);
    ASSERT_GT(drawn.width, 0);
    EXPECT_LE(box.x, drawn.x);
    EXPECT_GE(box.x, drawn.x - 1);
    EXPECT_LE(box.y, drawn.y);
    EXPECT_GE(box.y, drawn.y - 1);
    EXPECT_GE(box.x + box.width, drawn.x + drawn.width);
    EXPECT_LE(box.x + box.width, drawn.x + drawn.width + 1);
    EXPECT_GE(box.y + box.height, drawn.y + drawn.height);
    EXPECT_LE(box.y + box.height, drawn.y + drawn.height + 1);

    // A margin pushes every side out; nothing reaches past the picture.
    const ViewRect wider = display_screen_box(-0.7f, -0.3f, 0.4f, 0.25f, -2.5f, 3);
    EXPECT_EQ(wider.x, box.x - 3);
    EXPECT_EQ(wider.width, box.width + 6);
    const ViewRect beyond = display_screen_box(-10.0f, -10.0f, 10.0f, 10.0f, -2.5f, 3);
    EXPECT_EQ(beyond.x, picture.x);
    EXPECT_EQ(beyond.y, picture.y);
    EXPECT_EQ(beyond.width, picture.width);
    EXPECT_EQ(beyond.height, picture.height);
  }
  display_set_viewport(ViewRect{0, 0, display_width, display_height});
  glViewport(0, 0, display_width, display_height);
}

TEST_F(Primitives, AClipKeepsDrawsInsideItsBoxAndTheDisplaysScissorAndPutsThatBack) {
  struct Case {
    const char* name;
    bool display_scissor;  // as a letterbox leaves it
    ViewRect expected;     // where the red lands
  };
  const ViewRect letterbox = {120, 0, 1000, 720};
  for (const Case& c : {Case{"no scissor of the display's", false, {100, 100, 50, 40}},
                        Case{"within the letterbox's", true, {120, 100, 30, 40}}}) {
    SCOPED_TRACE(c.name);
    display_set_scissor(DisplayScissor{false, letterbox});
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display_set_scissor(DisplayScissor{c.display_scissor, letterbox});

    draw_clip_begin(ViewRect{100, 100, 50, 40});
    draw_flat_quad(0.0f, 0.0f, 0.0f, 400.0f, 400.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    draw_clip_end();

    const ViewRect drawn = red_pixels();
    EXPECT_EQ(drawn.x, c.expected.x);
    EXPECT_EQ(drawn.y, c.expected.y);
    EXPECT_EQ(drawn.width, c.expected.width);
    EXPECT_EQ(drawn.height, c.expected.height);
    EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), c.display_scissor ? GL_TRUE : GL_FALSE);
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], letterbox.x);
    EXPECT_EQ(box[2], letterbox.width);
  }
  display_set_scissor(DisplayScissor{false, {0, 0, display_width, display_height}});
}

}  // namespace
