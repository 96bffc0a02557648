// What the display layers share (display_shared.h), and the projection every scene uses: the fixed
// OpenGL state, and where the 16:9 picture sits in a framebuffer of any size.
#include "display/display.h"
#include "display/display_shared.h"
#include "display/gl.h"

#include <algorithm>
#include <cmath>

constexpr float display_aspect = 1.7777778f;  // 16:9 as the nearest float
constexpr float display_near = 0.1f;          // eye units
constexpr double display_far = 100.0;
constexpr double display_pi = 3.14159265358979323846;

static ViewRect display_picture = {0, 0, display_width, display_height};
// Half the width and height of the last set_perspective's view, per unit of distance from the eye.
static double display_frustum_x = 1.0, display_frustum_y = 1.0;
static int display_contexts = 0;  // display_context_count
static DisplayScissor display_kept_scissor = {false, {0, 0, display_width, display_height}};

int display_context_count() {
  return display_contexts;
}

void display_apply_fixed_state() {
  ++display_contexts;
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

ViewRect display_letterbox(int fb_width, int fb_height) {
  if (fb_width <= 0 || fb_height <= 0) return ViewRect{0, 0, 0, 0};
  int width = fb_width;
  int height = fb_width * display_height / display_width;
  if (height > fb_height) {
    height = fb_height;
    width = fb_height * display_width / display_height;
  }
  return ViewRect{(fb_width - width) / 2, (fb_height - height) / 2, width, height};
}

ViewRect display_viewport() {
  return display_picture;
}

void display_set_viewport(ViewRect picture) {
  display_picture = picture;
}

bool display_fit_picture(int fb_width, int fb_height) {
  const ViewRect picture = display_letterbox(fb_width, fb_height);
  display_set_viewport(picture);
  glViewport(picture.x, picture.y, picture.width, picture.height);
  const bool letterboxed = fb_width != picture.width || fb_height != picture.height;
  // Clears and draws stay inside the picture; display_clear_bars blackens the bars separately.
  display_set_scissor(DisplayScissor{letterboxed, picture});
  return letterboxed;
}

void display_set_scissor(DisplayScissor scissor) {
  display_kept_scissor = scissor;
  glScissor(scissor.box.x, scissor.box.y, scissor.box.width, scissor.box.height);
  if (scissor.enabled) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}

DisplayScissor display_scissor() {
  return display_kept_scissor;
}

void display_clear_bars() {
  // Bars are black whatever background the scene chose.
  GLfloat scene_clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, scene_clear);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(scene_clear[0], scene_clear[1], scene_clear[2], scene_clear[3]);
  glEnable(GL_SCISSOR_TEST);
}

void display_clear_picture() {
  // Nothing reads the stencil, but depth and stencil share each 32-bit word: clearing depth alone makes
  // a CPU renderer mask every word of the buffer, where clearing both lets it fill them.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void set_perspective(float fovy) {
  const ViewRect p = display_viewport();
  glViewport(p.x, p.y, p.width, p.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float ymax = static_cast<float>(std::tan(static_cast<double>(fovy) * display_pi / 360.0) *
                                        static_cast<double>(display_near));
  const double xmax = static_cast<double>(ymax * display_aspect);
  display_frustum_x = xmax / static_cast<double>(display_near);
  display_frustum_y = static_cast<double>(ymax) / static_cast<double>(display_near);
  glFrustum(-xmax, xmax, -static_cast<double>(ymax), static_cast<double>(ymax),
            static_cast<double>(display_near), display_far);
  glMatrixMode(GL_MODELVIEW);
}

ViewRect display_screen_box(float x0, float y0, float x1, float y1, float z, int margin) {
  const ViewRect p = display_picture;
  const double depth = -static_cast<double>(z);
  const auto window_x = [&](float x) { return p.x + (x / (depth * display_frustum_x) + 1.0) * p.width / 2.0; };
  const auto window_y = [&](float y) { return p.y + (y / (depth * display_frustum_y) + 1.0) * p.height / 2.0; };
  const int left = std::max(p.x, static_cast<int>(std::floor(window_x(x0))) - margin);
  const int bottom = std::max(p.y, static_cast<int>(std::floor(window_y(y0))) - margin);
  const int right = std::min(p.x + p.width, static_cast<int>(std::ceil(window_x(x1))) + margin);
  const int top = std::min(p.y + p.height, static_cast<int>(std::ceil(window_y(y1))) + margin);
  return ViewRect{left, bottom, std::max(0, right - left), std::max(0, top - bottom)};
}
