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

// The emulation stores a colour given between glBegin and glEnd into the vertex stream, so it must come
// with every vertex or the stream loses step (a face coloured once, then four vertices, draws garbage).
// A colour given there is held and sent again ahead of each vertex, which draws what OpenGL draws.
inline bool halcyra_web_in_begin = false;
inline bool halcyra_web_colour_held = false;
inline GLfloat halcyra_web_colour[4];
inline void halcyra_web_begin(GLenum mode) {
  halcyra_web_in_begin = true;
  halcyra_web_colour_held = false;
  glBegin(mode);
}
inline void halcyra_web_end() {
  glEnd();
  halcyra_web_in_begin = false;
  // The colour given inside stays current afterwards, as in OpenGL.
  if (halcyra_web_colour_held) {
    glColor4f(halcyra_web_colour[0], halcyra_web_colour[1], halcyra_web_colour[2], halcyra_web_colour[3]);
  }
  halcyra_web_colour_held = false;
}
inline void halcyra_web_color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (!halcyra_web_in_begin) {
    glColor4f(r, g, b, a);
    return;
  }
  halcyra_web_colour[0] = r;
  halcyra_web_colour[1] = g;
  halcyra_web_colour[2] = b;
  halcyra_web_colour[3] = a;
  halcyra_web_colour_held = true;
}
inline void halcyra_web_vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (halcyra_web_colour_held) {
    glColor4f(halcyra_web_colour[0], halcyra_web_colour[1], halcyra_web_colour[2], halcyra_web_colour[3]);
  }
  glVertex3f(x, y, z);
}
#define glBegin halcyra_web_begin
#define glEnd halcyra_web_end
#define glColor4f halcyra_web_color4f
#define glVertex3f halcyra_web_vertex3f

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
#define glVertex2d(x, y) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0.0f)
#define glVertex3d(x, y, z) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z))
#define glVertex2s(x, y) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0.0f)
#define glVertex3s(x, y, z) glVertex3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z))
#define glTexCoord2d(s, t) glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t))
#define glTexCoord2s(s, t) glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t))
#define glColor3d(r, g, b) glColor4f(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), 1.0f)
#define glColor4d(r, g, b, a) \
  glColor4f(static_cast<GLfloat>(r), static_cast<GLfloat>(g), static_cast<GLfloat>(b), static_cast<GLfloat>(a))

#endif
