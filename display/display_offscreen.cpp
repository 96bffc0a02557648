// The display layer for rendering without a screen: a Mesa EGL pbuffer on the surfaceless platform,
// so it needs neither X nor a GPU. Same contract as the windowed layer; the "window" is the pbuffer,
// open from display_open until display_close, and no key is ever down. Its size is the capture's
// choice; with antialiasing asked the scenes draw into a framebuffer object instead, resolved to the
// capture's size when a frame is read.
#include "display/display.h"
#include "display/display_offscreen.h"
#include "display/display_shared.h"
#include "display/gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>

constexpr int offscreen_unused_side = 16;  // pixels: the pbuffer's size when a framebuffer object is drawn into

static struct {
  PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
  PFNGLBINDFRAMEBUFFERPROC bind_framebuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC check_framebuffer_status;
  PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
  PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
  PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbuffer_storage_multisample;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebuffer_renderbuffer;
  PFNGLBLITFRAMEBUFFERPROC blit_framebuffer;
} fbo_gl;

// A framebuffer object with its colour and (for the one drawn into) depth-stencil renderbuffers.
struct Target {
  GLuint framebuffer, colour, depth_stencil;
  int width, height;
};

// Supersampling draws at 2 or 4 times the size per side and halves down step by step, so that each
// step's linear filter averages exactly 2x2 pixels.
constexpr int offscreen_max_halvings = 2;

static struct {
  int width, height, samples;  // as configured
  EGLDisplay egl;
  EGLSurface surface;
  EGLContext context;
  bool open;
  bool letterboxed;
  const char* antialiasing;
  Target drawn;                                    // framebuffer 0 (the pbuffer) when not antialiased
  Target halves[offscreen_max_halvings];           // supersampling's steps down
  int halvings;
  Target resolved;                                 // the configured size, single-sampled
} offscreen = {display_width, display_height, 1, EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT,
               false, false, "none", {}, {}, 0, {}};

bool offscreen_configure(int width, int height, int samples) {
  if (offscreen.open || width < offscreen_min_width || width > offscreen_max_width ||
      height < offscreen_min_height || height > offscreen_max_height || samples < 1 ||
      samples > offscreen_max_samples)
    return false;
  offscreen.width = width;
  offscreen.height = height;
  offscreen.samples = samples;
  return true;
}

int offscreen_width() {
  return offscreen.width;
}

int offscreen_height() {
  return offscreen.height;
}

const char* offscreen_antialiasing() {
  return offscreen.antialiasing;
}

template <typename F>
static bool load(F* f, const char* name) {
  *f = reinterpret_cast<F>(eglGetProcAddress(name));
  return *f != nullptr;
}

static bool fbo_gl_load() {
  return load(&fbo_gl.gen_framebuffers, "glGenFramebuffers") &&
         load(&fbo_gl.delete_framebuffers, "glDeleteFramebuffers") &&
         load(&fbo_gl.bind_framebuffer, "glBindFramebuffer") &&
         load(&fbo_gl.check_framebuffer_status, "glCheckFramebufferStatus") &&
         load(&fbo_gl.gen_renderbuffers, "glGenRenderbuffers") &&
         load(&fbo_gl.delete_renderbuffers, "glDeleteRenderbuffers") &&
         load(&fbo_gl.bind_renderbuffer, "glBindRenderbuffer") &&
         load(&fbo_gl.renderbuffer_storage_multisample, "glRenderbufferStorageMultisample") &&
         load(&fbo_gl.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
         load(&fbo_gl.blit_framebuffer, "glBlitFramebuffer");
}

static GLuint renderbuffer(GLenum format, int samples, int width, int height) {
  GLuint name = 0;
  fbo_gl.gen_renderbuffers(1, &name);
  fbo_gl.bind_renderbuffer(GL_RENDERBUFFER, name);
  fbo_gl.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, format, width, height);
  return name;
}

static_assert(display_colour_bits == 8 && display_depth_bits == 24 && display_stencil_bits == 8,
              "the framebuffer objects are GL_RGBA8 and GL_DEPTH24_STENCIL8: the show's buffer depths");

static bool target_create(Target* target, int width, int height, int samples, bool with_depth) {
  *target = Target{0, 0, 0, width, height};
  fbo_gl.gen_framebuffers(1, &target->framebuffer);
  fbo_gl.bind_framebuffer(GL_FRAMEBUFFER, target->framebuffer);
  target->colour = renderbuffer(GL_RGBA8, samples, width, height);
  fbo_gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colour);
  if (with_depth) {
    target->depth_stencil = renderbuffer(GL_DEPTH24_STENCIL8, samples, width, height);
    fbo_gl.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                    target->depth_stencil);
  }
  return fbo_gl.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

static void target_delete(Target* target) {
  if (target->framebuffer) fbo_gl.delete_framebuffers(1, &target->framebuffer);
  const GLuint buffers[2] = {target->colour, target->depth_stencil};
  for (GLuint b : buffers)
    if (b) fbo_gl.delete_renderbuffers(1, &b);
  *target = Target{};
}

static void targets_delete() {
  target_delete(&offscreen.drawn);
  for (Target& t : offscreen.halves) target_delete(&t);
  target_delete(&offscreen.resolved);
  offscreen.halvings = 0;
}

// Multisampling where the driver offers the samples, else supersampling. False leaves the
// framebuffer objects deleted.
static bool targets_create() {
  const int w = offscreen.width, h = offscreen.height;
  GLint max_samples = 0, max_side = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_side);
  bool ok = true;
  if (max_samples >= offscreen.samples) {
    ok = target_create(&offscreen.drawn, w, h, offscreen.samples, true);
    offscreen.antialiasing = "multisampled";
  } else {
    const int halvings = offscreen.samples <= 4 ? 1 : 2;
    const int scale = 1 << halvings;
    if (w * scale > max_side || h * scale > max_side) return false;
    ok = target_create(&offscreen.drawn, w * scale, h * scale, 0, true);
    for (int i = 0; ok && i + 1 < halvings; ++i)
      ok = target_create(&offscreen.halves[i], w * scale >> (i + 1), h * scale >> (i + 1), 0, false);
    offscreen.halvings = halvings;
    offscreen.antialiasing = "supersampled";
  }
  ok = ok && target_create(&offscreen.resolved, w, h, 0, false);
  if (!ok) {
    targets_delete();
    return false;
  }
  fbo_gl.bind_framebuffer(GL_FRAMEBUFFER, offscreen.drawn.framebuffer);
  return true;
}

void display_open() {
  if (offscreen.open) return;
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) return;
  offscreen.egl = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (offscreen.egl == EGL_NO_DISPLAY || !eglInitialize(offscreen.egl, nullptr, nullptr)) return;

  const EGLint config_attributes[] = {
      EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
      EGL_RED_SIZE, display_colour_bits, EGL_GREEN_SIZE, display_colour_bits, EGL_BLUE_SIZE, display_colour_bits,
      EGL_ALPHA_SIZE, display_colour_bits, EGL_DEPTH_SIZE, display_depth_bits, EGL_STENCIL_SIZE, display_stencil_bits,
      EGL_NONE};
  EGLConfig config;
  EGLint configs = 0;
  if (!eglChooseConfig(offscreen.egl, config_attributes, &config, 1, &configs) || configs < 1) return;
  const bool antialiased = offscreen.samples > 1;
  const EGLint surface_attributes[] = {
      EGL_WIDTH, antialiased ? offscreen_unused_side : offscreen.width,
      EGL_HEIGHT, antialiased ? offscreen_unused_side : offscreen.height, EGL_NONE};
  offscreen.surface = eglCreatePbufferSurface(offscreen.egl, config, surface_attributes);
  // Desktop OpenGL with no version asked: a compatibility context, so the fixed-function calls work.
  eglBindAPI(EGL_OPENGL_API);
  offscreen.context = eglCreateContext(offscreen.egl, config, EGL_NO_CONTEXT, nullptr);
  if (offscreen.surface == EGL_NO_SURFACE || offscreen.context == EGL_NO_CONTEXT) return;
  if (!eglMakeCurrent(offscreen.egl, offscreen.surface, offscreen.surface, offscreen.context)) return;
  offscreen.antialiasing = "none";
  // Without framebuffer objects the capture still runs, with no antialiasing, into a pbuffer of
  // the full size in place of the token one.
  if (antialiased && !(fbo_gl_load() && targets_create())) {
    offscreen.drawn = Target{};
    eglMakeCurrent(offscreen.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(offscreen.egl, offscreen.surface);
    const EGLint full_size[] = {EGL_WIDTH, offscreen.width, EGL_HEIGHT, offscreen.height, EGL_NONE};
    offscreen.surface = eglCreatePbufferSurface(offscreen.egl, config, full_size);
    if (offscreen.surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(offscreen.egl, offscreen.surface, offscreen.surface, offscreen.context))
      return;
  }
  const int drawn_width = offscreen.drawn.framebuffer ? offscreen.drawn.width : offscreen.width;
  const int drawn_height = offscreen.drawn.framebuffer ? offscreen.drawn.height : offscreen.height;
  offscreen.open = true;
  offscreen.letterboxed = display_fit_picture(drawn_width, drawn_height);
  display_apply_fixed_state();
}

void display_close() {
  if (offscreen.egl == EGL_NO_DISPLAY) return;
  if (offscreen.open && offscreen.drawn.framebuffer) targets_delete();
  eglMakeCurrent(offscreen.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglTerminate(offscreen.egl);
  offscreen.egl = EGL_NO_DISPLAY;
  offscreen.surface = EGL_NO_SURFACE;
  offscreen.context = EGL_NO_CONTEXT;
  offscreen.open = false;
  offscreen.letterboxed = false;
}

void frame_clear() {
  if (!offscreen.open) return;
  if (offscreen.letterboxed) display_clear_bars();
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

static void blit(const Target& from, const Target& to, GLenum filter) {
  fbo_gl.bind_framebuffer(GL_READ_FRAMEBUFFER, from.framebuffer);
  fbo_gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
  fbo_gl.blit_framebuffer(0, 0, from.width, from.height, 0, 0, to.width, to.height, GL_COLOR_BUFFER_BIT, filter);
}

// Leaves the picture, at the configured size, in the framebuffer that glReadPixels reads.
static void resolve() {
  if (!offscreen.drawn.framebuffer) return;
  // The letterbox's scissor would clip the copies.
  glDisable(GL_SCISSOR_TEST);
  const Target* from = &offscreen.drawn;
  for (int i = 0; i + 1 < offscreen.halvings; ++i) {
    blit(*from, offscreen.halves[i], GL_LINEAR);
    from = &offscreen.halves[i];
  }
  blit(*from, offscreen.resolved, offscreen.halvings > 0 ? GL_LINEAR : GL_NEAREST);
  fbo_gl.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen.resolved.framebuffer);
  fbo_gl.bind_framebuffer(GL_DRAW_FRAMEBUFFER, offscreen.drawn.framebuffer);
  if (offscreen.letterboxed) glEnable(GL_SCISSOR_TEST);
}

void offscreen_read_frame_bottom_up(unsigned char* rgba) {
  if (!offscreen.open) return;
  resolve();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, offscreen.width, offscreen.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (offscreen.drawn.framebuffer) fbo_gl.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen.drawn.framebuffer);
}

void offscreen_read_frame(unsigned char* rgba_top_down) {
  if (!offscreen.open) return;
  offscreen_read_frame_bottom_up(rgba_top_down);
  // A screen shows no alpha: blending leaves partial alpha in the buffer that a PNG would keep.
  const long pixels = static_cast<long>(offscreen.width) * offscreen.height;
  for (long i = 0; i < pixels; ++i) rgba_top_down[i * 4 + 3] = 255;
  // OpenGL hands rows bottom first; pictures want them top first.
  const long stride = static_cast<long>(offscreen.width) * 4;
  for (int y = 0; y < offscreen.height / 2; ++y) {
    unsigned char* top = rgba_top_down + y * stride;
    std::swap_ranges(top, top + stride, rgba_top_down + (offscreen.height - 1 - y) * stride);
  }
}
