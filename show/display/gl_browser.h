// The legacy OpenGL the show is written in, mapped onto what emscripten's GL emulation (over WebGL 1)
// draws the same. Included through display/gl.h only. The bridged calls are the ones below; every
// other immediate-mode call is poisoned, so that a scene using one fails to compile here instead of
// drawing garbage in the browser only.
#pragma once
#include "display/gl_browser_calls.h"

#define glBegin halcyra_gl_begin
#define glEnd halcyra_gl_end
#define glColor4f halcyra_gl_color4f
#define glColor3f(r, g, b) halcyra_gl_color4f((r), (g), (b), 1.0f)
#define glTexCoord2f halcyra_gl_tex_coord2f
// The emulation throws on a third coordinate; only s and t reach a 2D texture.
#define glTexCoord3f(s, t, r) halcyra_gl_tex_coord2f((s), (t))
#define glVertex3f halcyra_gl_vertex3f
#define glVertex2f(x, y) halcyra_gl_vertex3f((x), (y), 0.0f)
#define glTexImage2D halcyra_gl_tex_image_2d
#define glHint halcyra_gl_hint
#define glEnable halcyra_gl_enable
#define glTexEnvf halcyra_gl_tex_envf
#define glShadeModel(mode) ((void)(mode))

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

// Every other immediate-mode entry point: vertices, colours, texture coordinates, normals, indices,
// edge flags, materials, evaluators, display lists, rectangles, multitexture, secondary colour, fog.
#pragma GCC poison glVertex2d glVertex2dv glVertex2fv glVertex2i glVertex2iv glVertex2s glVertex2sv glVertex3d
#pragma GCC poison glVertex3dv glVertex3fv glVertex3i glVertex3iv glVertex3s glVertex3sv glVertex4d
#pragma GCC poison glVertex4dv glVertex4f glVertex4fv glVertex4i glVertex4iv glVertex4s glVertex4sv glColor3b
#pragma GCC poison glColor3bv glColor3d glColor3dv glColor3fv glColor3i glColor3iv glColor3s glColor3sv
#pragma GCC poison glColor3ub glColor3ubv glColor3ui glColor3uiv glColor3us glColor3usv glColor4b glColor4bv
#pragma GCC poison glColor4d glColor4dv glColor4fv glColor4i glColor4iv glColor4s glColor4sv glColor4ub
#pragma GCC poison glColor4ubv glColor4ui glColor4uiv glColor4us glColor4usv glTexCoord1d glTexCoord1dv
#pragma GCC poison glTexCoord1f glTexCoord1fv glTexCoord1i glTexCoord1iv glTexCoord1s glTexCoord1sv
#pragma GCC poison glTexCoord2d glTexCoord2dv glTexCoord2fv glTexCoord2i glTexCoord2iv glTexCoord2s
#pragma GCC poison glTexCoord2sv glTexCoord3d glTexCoord3dv glTexCoord3fv glTexCoord3i glTexCoord3iv
#pragma GCC poison glTexCoord3s glTexCoord3sv glTexCoord4d glTexCoord4dv glTexCoord4f glTexCoord4fv
#pragma GCC poison glTexCoord4i glTexCoord4iv glTexCoord4s glTexCoord4sv glNormal3b glNormal3bv glNormal3d
#pragma GCC poison glNormal3dv glNormal3f glNormal3fv glNormal3i glNormal3iv glNormal3s glNormal3sv glRectd
#pragma GCC poison glRectdv glRectf glRectfv glRecti glRectiv glRects glRectsv glIndexd glIndexf glIndexi
#pragma GCC poison glIndexs glIndexub glIndexdv glIndexfv glIndexiv glIndexsv glIndexubv glEdgeFlag
#pragma GCC poison glEdgeFlagv glArrayElement glMaterialf glMaterialfv glMateriali glMaterialiv glEvalCoord1d
#pragma GCC poison glEvalCoord1dv glEvalCoord1f glEvalCoord1fv glEvalCoord2d glEvalCoord2dv glEvalCoord2f
#pragma GCC poison glEvalCoord2fv glEvalPoint1 glEvalPoint2 glCallList glCallLists glMultiTexCoord1d
#pragma GCC poison glMultiTexCoord1dv glMultiTexCoord1f glMultiTexCoord1fv glMultiTexCoord1i
#pragma GCC poison glMultiTexCoord1iv glMultiTexCoord1s glMultiTexCoord1sv glMultiTexCoord2d
#pragma GCC poison glMultiTexCoord2dv glMultiTexCoord2f glMultiTexCoord2fv glMultiTexCoord2i
#pragma GCC poison glMultiTexCoord2iv glMultiTexCoord2s glMultiTexCoord2sv glMultiTexCoord3d
#pragma GCC poison glMultiTexCoord3dv glMultiTexCoord3f glMultiTexCoord3fv glMultiTexCoord3i
#pragma GCC poison glMultiTexCoord3iv glMultiTexCoord3s glMultiTexCoord3sv glMultiTexCoord4d
#pragma GCC poison glMultiTexCoord4dv glMultiTexCoord4f glMultiTexCoord4fv glMultiTexCoord4i
#pragma GCC poison glMultiTexCoord4iv glMultiTexCoord4s glMultiTexCoord4sv glSecondaryColor3b
#pragma GCC poison glSecondaryColor3bv glSecondaryColor3d glSecondaryColor3dv glSecondaryColor3f
#pragma GCC poison glSecondaryColor3fv glSecondaryColor3i glSecondaryColor3iv glSecondaryColor3s
#pragma GCC poison glSecondaryColor3sv glSecondaryColor3ub glSecondaryColor3ubv glSecondaryColor3ui
#pragma GCC poison glSecondaryColor3uiv glSecondaryColor3us glSecondaryColor3usv glFogCoordd glFogCoorddv
#pragma GCC poison glFogCoordf glFogCoordfv
