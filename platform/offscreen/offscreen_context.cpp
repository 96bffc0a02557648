// The offscreen layer's OpenGL context: Mesa's EGL on its surfaceless platform, so it needs neither X
// nor a GPU, with a pbuffer to be current on.
#include "display/display_shared.h"
#include "offscreen_parts.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

// Holds the one display, surface and context; EGL_NO_DISPLAY marks it as closed.
static struct {
  EGLDisplay display;
  EGLConfig config;
  EGLSurface surface;
  EGLContext context;
} offscreen_egl = {EGL_NO_DISPLAY, nullptr, EGL_NO_SURFACE, EGL_NO_CONTEXT};

static EGLSurface offscreen_context_pbuffer(int width, int height) {
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  return eglCreatePbufferSurface(offscreen_egl.display, offscreen_egl.config, attributes);
}

// On failure it returns at once and keeps what it has made so far in offscreen_egl, where
// offscreen_context_close can release it.
bool offscreen_context_open(int width, int height) {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return false;
  offscreen_egl.display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (offscreen_egl.display == EGL_NO_DISPLAY || !eglInitialize(offscreen_egl.display, nullptr, nullptr)) return false;

  const EGLint config_attributes[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, display_colour_bits, EGL_GREEN_SIZE, display_colour_bits, EGL_BLUE_SIZE, display_colour_bits,
      EGL_ALPHA_SIZE, display_colour_bits, EGL_DEPTH_SIZE, display_depth_bits, EGL_STENCIL_SIZE, display_stencil_bits,
      EGL_NONE};
  EGLint configs = 0;
  // EGL reports success even when no configuration matches, so the count is checked as well.
  if (!eglChooseConfig(offscreen_egl.display, config_attributes, &offscreen_egl.config, 1, &configs) || configs < 1)
    return false;
  offscreen_egl.surface = offscreen_context_pbuffer(width, height);
  // Desktop OpenGL with no version asked: a compatibility context, so the fixed-function calls work.
  eglBindAPI(EGL_OPENGL_API);
  // The API bound just before decides which kind of context this creates, so that call must come
  // first.
  offscreen_egl.context = eglCreateContext(offscreen_egl.display, offscreen_egl.config, EGL_NO_CONTEXT, nullptr);
  if (offscreen_egl.surface == EGL_NO_SURFACE || offscreen_egl.context == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(offscreen_egl.display, offscreen_egl.surface, offscreen_egl.surface, offscreen_egl.context);
}

// Swaps the pbuffer but keeps the context, so its OpenGL objects and state survive. The old
// surface is released first, because EGL puts off destroying one that is still current. On false
// no surface is current and display_open gives up.
bool offscreen_context_resize(int width, int height) {
  eglMakeCurrent(offscreen_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(offscreen_egl.display, offscreen_egl.surface);
  offscreen_egl.surface = offscreen_context_pbuffer(width, height);
  return offscreen_egl.surface != EGL_NO_SURFACE &&
         eglMakeCurrent(offscreen_egl.display, offscreen_egl.surface, offscreen_egl.surface, offscreen_egl.context);
}

// Does nothing when no display was obtained, so it may be called twice. Releasing the context
// first lets eglTerminate free it and the surface at once instead of leaving them until they stop
// being current.
void offscreen_context_close() {
  if (offscreen_egl.display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(offscreen_egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(offscreen_egl.display);
  offscreen_egl = {EGL_NO_DISPLAY, nullptr, EGL_NO_SURFACE, EGL_NO_CONTEXT};
}

// The antialiasing part loads its framebuffer functions through this, so EGL stays confined here.
OffscreenProc offscreen_context_proc(const char* name) {
  return eglGetProcAddress(name);
}
