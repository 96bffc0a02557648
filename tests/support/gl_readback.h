// Reading OpenGL state back in tests. Needs a current context.
#pragma once
#include "display/gl.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A texture's level-0 image as RGBA bytes, rows bottom first; empty when it holds none.
inline std::vector<std::uint8_t> texels_of(std::uint32_t texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (!texels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texels;
}
