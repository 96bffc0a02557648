// The display layer for rendering without a screen: a 1280x720 Mesa EGL pbuffer on the surfaceless
// platform, so it needs neither X nor a GPU. Same contract as the windowed layer; the "window" is
// the pbuffer, open from display_open until display_close, and no key is ever down.
#include "display/display.h"
#include "display/display_offscreen.h"
#include "display/gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>

static struct {
  EGLDisplay egl;
  EGLSurface surface;
  EGLContext context;
  bool open;
} offscreen = {EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, false};

void display_open() {
  if (offscreen.open) return;
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return;
  offscreen.egl = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (offscreen.egl == EGL_NO_DISPLAY || !eglInitialize(offscreen.egl, nullptr, nullptr)) return;

  const EGLint config_attributes[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
      EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
  EGLConfig config;
  EGLint configs = 0;
  if (!eglChooseConfig(offscreen.egl, config_attributes, &config, 1, &configs) || configs < 1) return;
  const EGLint surface_attributes[] = {EGL_WIDTH, display_width, EGL_HEIGHT, display_height, EGL_NONE};
  offscreen.surface = eglCreatePbufferSurface(offscreen.egl, config, surface_attributes);
  // Desktop OpenGL with no version asked: a compatibility context, so the fixed-function calls work.
  eglBindAPI(EGL_OPENGL_API);
  offscreen.context = eglCreateContext(offscreen.egl, config, EGL_NO_CONTEXT, nullptr);
  if (offscreen.surface == EGL_NO_SURFACE || offscreen.context == EGL_NO_CONTEXT) return;
  if (!eglMakeCurrent(offscreen.egl, offscreen.surface, offscreen.surface, offscreen.context)) return;
  offscreen.open = true;
  glViewport(0, 0, display_width, display_height);
  display_apply_fixed_state();
}

void display_close() {
  if (offscreen.egl == EGL_NO_DISPLAY) return;
  eglMakeCurrent(offscreen.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(offscreen.egl);
  offscreen = {EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, false};
}

void frame_clear() {
  if (!offscreen.open) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Nothing to swap: the capture reads the pbuffer after each tick. The flush stands in for the swap's,
// so each frame is rendered as it comes; without it llvmpipe piles frames up (1.5 GB by the show's end).
void frame_present() {
  if (offscreen.open) glFlush();
}

int display_esc_down() {
  return 0;
}

int display_is_open() {
  return offscreen.open;
}

// The capture runs on its own fixed clock and never reads this one.
double display_time() {
  return 0.0;
}

void offscreen_read_frame(unsigned char* rgba_top_down) {
  if (!offscreen.open) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, display_width, display_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba_top_down);
  // A screen shows no alpha: blending leaves partial alpha in the buffer that a PNG would keep.
  const int pixels = display_width * display_height;
  for (int i = 0; i < pixels; ++i) rgba_top_down[i * 4 + 3] = 255;
  // OpenGL hands rows bottom first; pictures and videos want them top first.
  const int stride = display_width * 4;
  for (int y = 0; y < display_height / 2; ++y) {
    unsigned char* top = rgba_top_down + y * stride;
    std::swap_ranges(top, top + stride, rgba_top_down + (display_height - 1 - y) * stride);
  }
}
