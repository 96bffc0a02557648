// The browser build's half of the GL bridge (gl_browser.h): the calls that need state or a decision.
// It includes only the bridge's declarations, not gl_browser.h's macros, so the emulation's entry
// points are called by their own names.
#include "display/gl_browser_calls.h"

#include <cstring>

#ifdef glBegin
#error "gl_browser.cpp calls the emulation by the real names: gl_browser.h's macros would turn them into the bridge"
#endif

static struct {
  bool in_begin;     // between glBegin and glEnd
  bool colour_held;  // a colour was given since glBegin
  bool coord_held;   // a texture coordinate was given since glBegin
  GLfloat colour[4];
  GLfloat coord[2];
} gl_bridge;

void halcyra_gl_begin(GLenum mode) {
  gl_bridge.in_begin = true;
  gl_bridge.colour_held = false;
  gl_bridge.coord_held = false;
  glBegin(mode);
}

void halcyra_gl_end() {
  glEnd();
  gl_bridge.in_begin = false;
  // The colour given inside stays current afterwards, as in OpenGL.
  if (gl_bridge.colour_held) glColor4f(gl_bridge.colour[0], gl_bridge.colour[1], gl_bridge.colour[2], gl_bridge.colour[3]);
  gl_bridge.colour_held = false;
  gl_bridge.coord_held = false;
}

void halcyra_gl_color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (!gl_bridge.in_begin) {
    glColor4f(r, g, b, a);
    return;
  }
  const GLfloat colour[4] = {r, g, b, a};
  std::memcpy(gl_bridge.colour, colour, sizeof colour);
  gl_bridge.colour_held = true;
}

void halcyra_gl_tex_coord2f(GLfloat s, GLfloat t) {
  if (!gl_bridge.in_begin) {
    glTexCoord2f(s, t);
    return;
  }
  gl_bridge.coord[0] = s;
  gl_bridge.coord[1] = t;
  gl_bridge.coord_held = true;
}

// Always in the same order, so each vertex's attributes sit alike in the stream.
void halcyra_gl_vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (gl_bridge.coord_held) glTexCoord2f(gl_bridge.coord[0], gl_bridge.coord[1]);
  if (gl_bridge.colour_held) glColor4f(gl_bridge.colour[0], gl_bridge.colour[1], gl_bridge.colour[2], gl_bridge.colour[3]);
  glVertex3f(x, y, z);
}

void halcyra_gl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
  switch (internal_format) {
    case 3:
    case GL_RGB8:
      internal_format = GL_RGB;
      break;
    case 4:
    case GL_RGBA8:
      internal_format = GL_RGBA;
      break;
    case GL_ALPHA8:
      internal_format = GL_ALPHA;
      break;
    default:
      break;
  }
  glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}

void halcyra_gl_hint(GLenum target, GLenum mode) {
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) return;
  glHint(target, mode);
}

void halcyra_gl_enable(GLenum cap) {
  if (cap == GL_LINE_SMOOTH) return;
  glEnable(cap);
}

void halcyra_gl_tex_envf(GLenum target, GLenum pname, GLfloat param) {
  if (pname == GL_TEXTURE_ENV_MODE) glTexEnvi(target, pname, static_cast<GLint>(param));
  else glTexEnvf(target, pname, param);
}
