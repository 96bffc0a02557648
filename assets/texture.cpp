/*
 * Decodes an in-memory image into a new GL texture, left bound to GL_TEXTURE_2D, and returns its
 * name.
 */
#include "assets/texture.h"

#include <GL/gl.h>
#include <stb_image.h>

std::uint32_t texture_from_embedded(const unsigned char* data, std::uint32_t length) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);

  // OpenGL wants the bottom row first; stb honours the file's origin, then flips to that.
  stbi_set_flip_vertically_on_load_thread(1);
  int width = 0, height = 0, components = 0;
  unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &components, 4);
  // If decoding fails, the name is still returned, but its texture has no image.
  if (pixels) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    stbi_image_free(pixels);
  }

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Only level 0 is uploaded; the default minifying filter expects mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
  return name;
}
