// Included ahead of every file of the browser build: the legacy OpenGL the show is written in, mapped
// onto what emscripten's GL emulation (over WebGL 1) accepts. Only calls and enums whose mapped form
// draws the same picture are bridged; the scenes stay as they are on the desktop.
#pragma once
#ifdef __cplusplus
#include <GL/gl.h>

// Throws in the emulation. Only s and t reach a 2D texture, so the third coordinate can go.
#define glTexCoord3f(s, t, r) glTexCoord2f((s), (t))
#define glTexCoord3d(s, t, r) glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t))

// Immediate modes the emulation refuses. A convex polygon is the fan of its first vertex, and a quad
// strip's vertex order makes exactly the triangles of a triangle strip.
#undef GL_POLYGON
#define GL_POLYGON GL_TRIANGLE_FAN
#undef GL_QUAD_STRIP
#define GL_QUAD_STRIP GL_TRIANGLE_STRIP

// WebGL has no border colour to clamp toward; the show's images have transparent borders, so clamping
// to the edge texel draws them the same.
#undef GL_CLAMP
#define GL_CLAMP GL_CLAMP_TO_EDGE

// WebGL 1 wants the internal format to name the pixel format: no 3/4 shorthands, no sized formats.
inline void halcyra_web_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width,
                                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  switch (internal_format) {
    case 3:
    case GL_RGB8:
      internal_format = GL_RGB;
      break;
    case 4:
    case GL_RGBA8:
      internal_format = GL_RGBA;
      break;
    default:
      break;
  }
  glTexImage2D(target, level, internal_format, width, height, border, format, type, pixels);
}
#define glTexImage2D halcyra_web_tex_image_2d

// Hints and states WebGL does not know: perspective-correct texturing is what it always does, shading
// is always smooth, and smoothed lines are not drawn by the show. Passed on, they would only log errors.
inline void halcyra_web_hint(GLenum target, GLenum mode) {
  if (target == GL_PERSPECTIVE_CORRECTION_HINT) return;
  glHint(target, mode);
}
#define glHint halcyra_web_hint
inline void halcyra_web_enable(GLenum cap) {
  if (cap == GL_LINE_SMOOTH) return;
  glEnable(cap);
}
#define glEnable halcyra_web_enable
inline void halcyra_web_shade_model(GLenum) {}
#define glShadeModel halcyra_web_shade_model

// The double and short variants that do not link, as their float forms.
inline void halcyra_web_translated(GLdouble x, GLdouble y, GLdouble z) {
  glTranslatef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
#define glTranslated halcyra_web_translated
inline void halcyra_web_rotated(GLdouble a, GLdouble x, GLdouble y, GLdouble z) {
  glRotatef(static_cast<GLfloat>(a), static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
#define glRotated halcyra_web_rotated
inline void halcyra_web_scaled(GLdouble x, GLdouble y, GLdouble z) {
  glScalef(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}
#define glScaled halcyra_web_scaled
#define glVertex2d(x, y) glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y))
#define glVertex3d(x, y, z) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z))
#define glVertex2s(x, y) glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y))
#define glVertex3s(x, y, z) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z))
#define glTexCoord2d(s, t) glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t))
#define glTexCoord2s(s, t) glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t))
#define glColor3d(r, g, b) glColor4f(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), 1.0f)
#define glColor4d(r, g, b, a) \
  glColor4f(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), static_cast<GLfloat>(a))

#endif
