// The GL bridge's own calls, which gl_browser.h puts in place of the legacy OpenGL calls that
// emscripten's GL emulation lacks or mishandles, and gl_browser.cpp defines. Apart from those two
// files, nothing includes this: everything else reaches them through display/gl.h.
#pragma once
#include <GL/gl.h>

// The emulation writes each attribute given between glBegin and glEnd into one interleaved stream in
// call order, so every vertex must bring the same attributes or the stream loses step (a face coloured
// once, then four vertices, draws garbage). The bridge holds the colour and texture coordinate given
// there and sends both again ahead of each vertex, which draws what OpenGL draws. Main thread.
void halcyra_gl_begin(GLenum mode);
void halcyra_gl_end();
void halcyra_gl_color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void halcyra_gl_tex_coord2f(GLfloat s, GLfloat t);
void halcyra_gl_vertex3f(GLfloat x, GLfloat y, GLfloat z);
// WebGL 1 wants the internal format to name the pixel format: no 3/4 shorthands, no sized formats.
void halcyra_gl_tex_image_2d(GLenum target, GLint level, GLint internal_format, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
// Hints and states WebGL does not know are dropped: perspective-correct texturing is what it always
// does, shading is always smooth, and smoothed lines are not drawn by the show. Passed on, they would
// only log errors.
void halcyra_gl_hint(GLenum target, GLenum mode);
void halcyra_gl_enable(GLenum cap);
// The emulation takes the texture environment's mode only as an integer; given as a float it is
// dropped with a warning on the console.
void halcyra_gl_tex_envf(GLenum target, GLenum pname, GLfloat param);
