#include "assets/texture.h"
#include "display/gl.h"

#include <stb_image.h>

#include <algorithm>
#include <cstddef>

// stb honours the file's origin and gives the top row first; OpenGL wants the bottom row first. Done
// here rather than by stb's flip flag, which would stay set for every later load on this thread.
static void texture_flip_rows(unsigned char* pixels, int width, int height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + top * row_bytes, pixels + (top + 1) * row_bytes, pixels + bottom * row_bytes);
  }
}

// A linear filter's sample reaches the texels on either side of it, so a fully transparent border of
// texels shows nowhere beyond half a texel inside it.
static TextureExtent texture_extent_of(const unsigned char* pixels, int width, int height) {
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + static_cast<std::size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return TextureExtent{0.0f, 0.0f, 0.0f, 0.0f};
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  return TextureExtent{std::max(0.0f, (x0 - 0.5f) / w), std::max(0.0f, (y0 - 0.5f) / h),
                       std::min(1.0f, (x1 + 1.5f) / w), std::min(1.0f, (y1 + 1.5f) / h)};
}

// Decodes into the bound texture's image; false, and the image untouched, when the file does not decode.
static bool texture_fill_bound(const unsigned char* data, std::uint32_t length, TextureExtent* extent,
                               TextureChannels channels) {
  if (extent) *extent = texture_extent_whole;
  int width = 0, height = 0, components = 0;
  unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &components, 4);
  if (!pixels) return false;
  texture_flip_rows(pixels, width, height);
  if (extent) *extent = texture_extent_of(pixels, width, height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (channels == TextureChannels::alpha) {
    // In place: each pixel's alpha moves to its index, never ahead of what is still to be read.
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i) pixels[i] = pixels[i * 4 + 3];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  stbi_image_free(pixels);
  return true;
}

std::uint32_t texture_from_embedded(const unsigned char* data, std::uint32_t length, TextureExtent* extent,
                                    TextureChannels channels) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  texture_fill_bound(data, length, extent, channels);

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
  return name;
}

void texture_refill(std::uint32_t texture, const unsigned char* data, std::uint32_t length, TextureExtent* extent,
                    TextureChannels channels) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // Like a new texture, one whose file does not decode is left without an image.
  if (!texture_fill_bound(data, length, extent, channels))
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
}
