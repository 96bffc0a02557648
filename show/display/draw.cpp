/*
 * Draws quads, a black cube and clipped images in OpenGL immediate mode, relying on the fixed
 * state the display layer set. Single textured quads go through the batch calls, so the texture
 * state is set and undone in one place. The begin and end pairs change global OpenGL state, and
 * each end puts back what the scenes assume, so a begin without its end spoils later draws.
 */
#include "display/draw.h"
#include "display/display_shared.h"
#include "display/gl.h"

#include <algorithm>

void draw_flat_quad(float x, float y, float z, float width, float height, float r, float g, float b, float a) {
  glPushMatrix();
  // With the identity loaded, x, y and z are eye-space whatever the caller's modelview holds; the
  // textured quads below go through the current modelview instead.
  glLoadIdentity();
  glTranslatef(x, y, z);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, height, 0.0f);
  glVertex3f(width, height, 0.0f);
  glVertex3f(width, 0.0f, 0.0f);
  glEnd();
  glPopMatrix();
}

void draw_textured_quad(std::uint32_t texture, float x, float y, float z, float width, float height,
                        float r, float g, float b, float a) {
  draw_textured_batch_begin(texture, r, g, b, a);
  draw_textured_batch_quad(x, y, z, width, height);
  draw_textured_batch_end();
}

// Leaves glBegin open, so until draw_textured_batch_end only per-vertex calls such as
// draw_textured_batch_quad are legal. One colour serves the whole batch.
void draw_textured_batch_begin(std::uint32_t texture, float r, float g, float b, float a) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(r, g, b, a);
  // Opaque white modulates nothing; replacing gives the same texels without the colour's interpolation.
  const bool white = r == 1.0f && g == 1.0f && b == 1.0f && a == 1.0f;
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(white ? GL_REPLACE : GL_MODULATE));
  glBegin(GL_QUADS);
}

// Size doubles as texture coordinate: a quad 0.5 wide shows the left half of the image, and 1 by 1
// shows it whole.
void draw_textured_batch_quad(float x, float y, float z, float width, float height) {
  // The third texture coordinate carries the depth; it means nothing to a 2D texture.
  glTexCoord3f(0.0f, 0.0f, z);
  glVertex3f(x, y, z);
  glTexCoord3f(0.0f, height, z);
  glVertex3f(x, y + height, z);
  glTexCoord3f(width, height, z);
  glVertex3f(x + width, y + height, z);
  glTexCoord3f(width, 0.0f, z);
  glVertex3f(x + width, y, z);
}

void draw_textured_batch_end() {
  glEnd();
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
  glDisable(GL_TEXTURE_2D);
}

// Each face sets its own colour, as immediate mode allows inside glBegin.
static void cube_face(float alpha, const float (&corners)[4][3]) {
  glBegin(GL_POLYGON);
  glColor4f(0.0f, 0.0f, 0.0f, alpha);
  for (const auto& v : corners) glVertex3f(v[0], v[1], v[2]);
  glEnd();
}

// Faces wind in differing directions, so this needs face culling off, OpenGL's default.
void draw_shadow_cube(float s, float alpha) {
  cube_face(alpha, {{s, -s, -s}, {s, s, -s}, {-s, s, -s}, {-s, -s, -s}});  // z = -s
  cube_face(alpha, {{s, -s, s}, {s, s, s}, {-s, s, s}, {-s, -s, s}});      // z = +s
  cube_face(alpha, {{s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}});      // x = +s
  cube_face(alpha, {{-s, -s, s}, {-s, s, s}, {-s, s, -s}, {-s, -s, -s}});  // x = -s
  cube_face(alpha, {{s, s, s}, {s, s, -s}, {-s, s, -s}, {-s, s, s}});      // y = +s
  cube_face(alpha, {{s, -s, -s}, {s, -s, s}, {-s, -s, s}, {-s, -s, -s}});  // y = -s
}

// Pairs don't nest: the box is cut to the display's scissor, not to an outer clip.
void draw_clip_begin(ViewRect box) {
  const DisplayScissor display = display_scissor();
  int left = box.x, bottom = box.y, right = box.x + box.width, top = box.y + box.height;
  if (display.enabled) {
    const ViewRect& d = display.box;
    left = std::max(left, d.x), bottom = std::max(bottom, d.y);
    right = std::min(right, d.x + d.width), top = std::min(top, d.y + d.height);
  }
  // A negative size is an OpenGL error that would leave the old scissor in force. A box from 1300
  // to 1350 against a picture ending at 1280 gives -20, hence 0, and draws nothing. Calling
  // glScissor directly keeps the display's remembered scissor intact for draw_clip_end.
  glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
  glEnable(GL_SCISSOR_TEST);
}

void draw_clip_end() {
  display_set_scissor(display_scissor());
}

void draw_depth_free_begin() {
  // Disabling the test stops depth writes too.
  glDisable(GL_DEPTH_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  glEnable(GL_ALPHA_TEST);
}

void draw_depth_free_end() {
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
}

// Pixels of margin round a clipped quad: more than the renderer's rounding of where its texels land.
constexpr int draw_clip_margin = 2;

void draw_textured_quad_clipped(std::uint32_t texture, const TextureExtent& e, float x, float y, float z, float r,
                                float g, float b, float a) {
  // The extent's offsets add directly to x and y because the quad is 1 by 1. The box is worked out
  // in eye space, so it fits only under an identity modelview and the projection from the last
  // set_perspective.
  draw_clip_begin(display_screen_box(x + e.s0, y + e.t0, x + e.s1, y + e.t1, z, draw_clip_margin));
  draw_textured_quad(texture, x, y, z, 1.0f, 1.0f, r, g, b, a);
  draw_clip_end();
}
