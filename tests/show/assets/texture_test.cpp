// Textures made from TGA bytes on a real context (Mesa under Xvfb): the file's origin is honoured so
// both stored row orders give the same upright texture, every call makes a new texture, a refill
// replaces the image of one, an alpha texture keeps the alpha alone, the extent bounds where the
// filtered image can show, and bytes that do not decode leave an empty texture that draws as its
// plain tint.
#include "assets/texture.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "support/gl_readback.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int fixture_width = 8;
constexpr int fixture_height = 4;
constexpr std::uint8_t tga_top_first = 0x20;
constexpr std::uint8_t tga_bottom_first = 0x08;

struct Rgba {
  std::uint8_t r, g, b, a;
};

// A picture where every pixel differs, so any flip, mirror or channel swap shows. y counts from the top.
Rgba fixture_pixel(int x, int y) {
  return Rgba{static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(60 * y + 10), 7,
              static_cast<std::uint8_t>(255 - 10 * x - y)};
}

// The show's TGA form: type 2, 32 bits per pixel, blue-green-red-alpha, rows in the descriptor's order.
std::vector<unsigned char> fixture_tga(std::uint8_t descriptor, Rgba (*pixel)(int x, int y) = fixture_pixel) {
  std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     fixture_width, 0, fixture_height, 0, 32, descriptor};
  for (int row = 0; row < fixture_height; ++row) {
    const int y = descriptor == tga_top_first ? row : fixture_height - 1 - row;
    for (int x = 0; x < fixture_width; ++x) {
      const Rgba p = pixel(x, y);
      file.insert(file.end(), {p.b, p.g, p.r, p.a});
    }
  }
  return file;
}

std::uint32_t texture_from(const std::vector<unsigned char>& file) {
  return texture_from_embedded(file.data(), static_cast<std::uint32_t>(file.size()));
}

class Textures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_open(); }
  static void TearDownTestSuite() { display_close(); }
  void SetUp() override { ASSERT_TRUE(display_is_open()) << "needs an X display; ./scripts/test provides one"; }
};

TEST_F(Textures, BothRowOrdersGiveTheSameUprightTextureWithTheShowsParameters) {
  const std::uint32_t top_first = texture_from(fixture_tga(tga_top_first));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), top_first) << "the new texture is left bound";
  const std::uint32_t bottom_first = texture_from(fixture_tga(tga_bottom_first));

  const std::vector<std::uint8_t> a = texels_of(top_first);
  const std::vector<std::uint8_t> b = texels_of(bottom_first);
  ASSERT_EQ(a.size(), static_cast<size_t>(fixture_width * fixture_height * 4));
  EXPECT_EQ(a, b);
  // Row 0 of the texture (t = 0) is the picture's bottom row; red, green, blue, alpha as the picture shows.
  for (int row = 0; row < fixture_height; ++row) {
    for (int x = 0; x < fixture_width; ++x) {
      const Rgba want = fixture_pixel(x, fixture_height - 1 - row);
      const std::uint8_t* got = &a[(row * fixture_width + x) * 4];
      ASSERT_EQ(got[0], want.r) << x << "," << row;
      ASSERT_EQ(got[1], want.g) << x << "," << row;
      ASSERT_EQ(got[2], want.b) << x << "," << row;
      ASSERT_EQ(got[3], want.a) << x << "," << row;
    }
  }

  glBindTexture(GL_TEXTURE_2D, top_first);
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
  EXPECT_EQ(value, GL_CLAMP);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
  EXPECT_EQ(value, GL_CLAMP);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
  EXPECT_EQ(value, GL_LINEAR);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
}

TEST_F(Textures, LeavesLaterImageLoadsOnTheThreadUnflipped) {
  const std::vector<unsigned char> file = fixture_tga(tga_top_first);
  texture_from(file);
  int width = 0, height = 0, components = 0;
  unsigned char* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                                &components, 4);
  ASSERT_NE(pixels, nullptr);
  const Rgba top_left = fixture_pixel(0, 0);
  EXPECT_EQ(pixels[0], top_left.r);
  EXPECT_EQ(pixels[1], top_left.g) << "the first row stb gave was not the picture's top row";
  stbi_image_free(pixels);
}

TEST_F(Textures, EveryCallMakesANewTextureWithEqualContents) {
  const std::vector<unsigned char> file = fixture_tga(tga_bottom_first);
  const std::uint32_t first = texture_from(file);
  const std::uint32_t second = texture_from(file);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(texels_of(first), texels_of(second));
}

TEST_F(Textures, RefillReplacesTheImageOfTheSameTexture) {
  const std::vector<unsigned char> file = fixture_tga(tga_bottom_first);
  std::vector<unsigned char> other = file;
  for (size_t i = 18; i < other.size(); ++i) other[i] = static_cast<unsigned char>(255 - other[i]);
  const std::uint32_t texture = texture_from(file);
  texture_refill(texture, other.data(), static_cast<std::uint32_t>(other.size()));
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_EQ(texels_of(texture), texels_of(texture_from(other)));
  GLint filter = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
  EXPECT_EQ(filter, GL_LINEAR) << "the parameters texture_from_embedded set stay";

  // Bytes that do not decode leave it without an image, as they leave a new texture.
  std::vector<unsigned char> broken = file;
  broken[2] = 99;
  texture_refill(texture, broken.data(), static_cast<std::uint32_t>(broken.size()));
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_TRUE(texels_of(texture).empty());
}

TEST_F(Textures, AnAlphaTextureKeepsTheImagesAlphaAloneUpright) {
  const std::vector<unsigned char> file = fixture_tga(tga_top_first);
  std::vector<std::uint8_t> want = texels_of(texture_from(file));
  for (size_t i = 0; i < want.size(); i += 4) want[i] = want[i + 1] = want[i + 2] = 0;
  const std::uint32_t alpha =
      texture_from_embedded(file.data(), static_cast<std::uint32_t>(file.size()), nullptr, TextureChannels::alpha);
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_ALPHA8);
  EXPECT_EQ(texels_of(alpha), want);

  const std::vector<unsigned char> other = fixture_tga(tga_bottom_first, [](int x, int y) {
    return Rgba{1, 2, 3, static_cast<std::uint8_t>(20 * x + y)};
  });
  texture_refill(alpha, other.data(), static_cast<std::uint32_t>(other.size()), nullptr, TextureChannels::alpha);
  want = texels_of(texture_from(other));
  for (size_t i = 0; i < want.size(); i += 4) want[i] = want[i + 1] = want[i + 2] = 0;
  EXPECT_EQ(texels_of(alpha), want);
}

// Texels x 3 and 4 of the row second from the bottom are all that can be seen.
Rgba box_pixel(int x, int y) {
  return Rgba{200, 100, 50, static_cast<std::uint8_t>((x == 3 || x == 4) && y == fixture_height - 2 ? 255 : 0)};
}

Rgba clear_pixel(int, int) {
  return Rgba{200, 100, 50, 0};
}

TEST_F(Textures, TheExtentBoundsWhereTheFilteredImageCanShow) {
  std::vector<unsigned char> broken = fixture_tga(tga_bottom_first);
  broken[2] = 99;
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
    TextureExtent want;
  };
  const Case cases[] = {
      // Each side half a texel beyond the visible texels, where the filter stops reaching them.
      {"a box of visible texels", fixture_tga(tga_top_first, box_pixel),
       {2.5f / fixture_width, 0.5f / fixture_height, 5.5f / fixture_width, 2.5f / fixture_height}},
      {"visible up to the edges", fixture_tga(tga_top_first), texture_extent_whole},
      {"nothing visible", fixture_tga(tga_top_first, clear_pixel), {0.0f, 0.0f, 0.0f, 0.0f}},
      {"bytes that do not decode, drawn in their tint", broken, texture_extent_whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TextureChannels channels : {TextureChannels::rgba, TextureChannels::alpha}) {
      TextureExtent made{-1, -1, -1, -1}, refilled{-1, -1, -1, -1};
      const std::uint32_t texture =
          texture_from_embedded(c.file.data(), static_cast<std::uint32_t>(c.file.size()), &made, channels);
      texture_refill(texture, c.file.data(), static_cast<std::uint32_t>(c.file.size()), &refilled, channels);
      for (const TextureExtent& got : {made, refilled}) {
        EXPECT_FLOAT_EQ(got.s0, c.want.s0);
        EXPECT_FLOAT_EQ(got.t0, c.want.t0);
        EXPECT_FLOAT_EQ(got.s1, c.want.s1);
        EXPECT_FLOAT_EQ(got.t1, c.want.t1);
      }
    }
  }

  // Drawn magnified, 80 pixels a texel: no pixel whose centre lies outside the extent shows anything.
  constexpr int scale = 80;
  TextureExtent extent{};
  const std::vector<unsigned char> file = fixture_tga(tga_top_first, box_pixel);
  const std::uint32_t texture = texture_from_embedded(file.data(), static_cast<std::uint32_t>(file.size()), &extent);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, display_width, 0.0, display_height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(fixture_width * scale, fixture_height * scale, 1.0f);  // a unit quad shows the texture once
  glDisable(GL_BLEND);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_textured_quad(texture, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_BLEND);
  glLoadIdentity();
  std::vector<std::uint8_t> drawn(fixture_width * scale * fixture_height * scale * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, fixture_width * scale, fixture_height * scale, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
  int outside = 0, shown_outside = 0, shown_inside = 0;
  for (int y = 0; y < fixture_height * scale; ++y) {
    for (int x = 0; x < fixture_width * scale; ++x) {
      const double s = (x + 0.5) / (fixture_width * scale), t = (y + 0.5) / (fixture_height * scale);
      const bool inside = s >= extent.s0 && s < extent.s1 && t >= extent.t0 && t < extent.t1;
      const bool shown = drawn[(y * fixture_width * scale + x) * 4 + 3] != 0;
      outside += !inside;
      shown_outside += !inside && shown;
      shown_inside += inside && shown;
    }
  }
  EXPECT_GT(outside, 0);
  EXPECT_EQ(shown_outside, 0);
  EXPECT_GT(shown_inside, 0);
}

TEST_F(Textures, BytesThatDoNotDecodeLeaveAnEmptyTextureThatDrawsAsItsTint) {
  std::vector<unsigned char> broken = fixture_tga(tga_bottom_first);
  broken[2] = 99;  // no such image type
  const std::uint32_t texture = texture_from(broken);
  EXPECT_NE(texture, 0u);
  EXPECT_TRUE(glIsTexture(texture));
  EXPECT_TRUE(texels_of(texture).empty());

  // An image-less texture turns texturing off for the quad: it shows in its plain tint.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, display_width, 0.0, display_height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_textured_quad(texture, 100.0f, 100.0f, 0.0f, 50.0f, 50.0f, 0.2f, 0.6f, 1.0f, 1.0f);
  std::uint8_t pixel[4] = {};
  glReadPixels(120, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 51);
  EXPECT_EQ(pixel[1], 153);
  EXPECT_EQ(pixel[2], 255);
}

}  // namespace
