// What the windowed and the offscreen display layers share: the fixed OpenGL state, the projection
// every scene uses, and where the 16:9 picture sits in a framebuffer of any size.
#include "display/display.h"
#include "display/gl.h"

#include <cmath>

constexpr float display_aspect = 1.7777778f;  // 16:9 as the nearest float
constexpr float display_near = 0.1f;          // eye units
constexpr double display_far = 100.0;
constexpr double display_pi = 3.14159265358979323846;

static ViewRect display_picture = {0, 0, display_width, display_height};

void display_apply_fixed_state() {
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

void set_perspective(float fovy) {
  const ViewRect p = display_viewport();
  glViewport(p.x, p.y, p.width, p.height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float ymax = static_cast<float>(std::tan(static_cast<double>(fovy) * display_pi / 360.0) *
                                        static_cast<double>(display_near));
  const double xmax = static_cast<double>(ymax * display_aspect);
  glFrustum(-xmax, xmax, -static_cast<double>(ymax), static_cast<double>(ymax),
            static_cast<double>(display_near), display_far);
  glMatrixMode(GL_MODELVIEW);
}
