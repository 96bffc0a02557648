// The offscreen layer's antialiasing: framebuffer objects the scenes draw into, multisampled where
// the driver offers the samples asked, else supersampled (drawn larger and halved down), and resolved
// into one of the asked size for reading.
#include "display/display_shared.h"
#include "display/gl.h"
#include "offscreen_parts.h"

// Loads the driver's framebuffer entry points when antialiasing is created, builds the targets,
// and leaves the drawn one bound so the scenes render into it. For each frame read, resolving
// copies the colour from the drawn target, through a half-size step if there is one, into the
// target of the asked size, and leaves that one bound for reading. The read-done call must follow,
// to put reading back on the drawn target. All functions share the two static structs here, and a
// nonzero drawn framebuffer name is what marks antialiasing as active.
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
} offscreen_fbo;

// A framebuffer object with its colour and (for the one drawn into) depth-stencil renderbuffers.
struct OffscreenTarget {
  // GL names, 0 where none was made; deletion relies on that to skip them.
  GLuint framebuffer, colour, depth_stencil;
  int width, height;  // pixels
};

// Supersampling draws at 2 or 4 times the size per side and halves down step by step, so that each
// step's linear filter averages exactly 2x2 pixels.
constexpr int offscreen_max_halvings = 2;

static struct {
  OffscreenTarget drawn;                            // what the scenes draw into; none when not antialiased
  OffscreenTarget halves[offscreen_max_halvings];  // supersampling's steps down
  // Steps down including the last, which goes straight into `resolved`: with 2, only halves[0] is
  // made. It is 0 when the drawn target is multisampled or there is none.
  int halvings;
  OffscreenTarget resolved;                         // the asked size, single-sampled
} offscreen_targets;

// Stops at the first entry point the driver lacks, leaving the later pointers null, so none may be
// called unless this returned true.
static bool offscreen_fbo_load() {
  return offscreen_load_proc(&offscreen_fbo.gen_framebuffers, "glGenFramebuffers") &&
         offscreen_load_proc(&offscreen_fbo.delete_framebuffers, "glDeleteFramebuffers") &&
         offscreen_load_proc(&offscreen_fbo.bind_framebuffer, "glBindFramebuffer") &&
         offscreen_load_proc(&offscreen_fbo.check_framebuffer_status, "glCheckFramebufferStatus") &&
         offscreen_load_proc(&offscreen_fbo.gen_renderbuffers, "glGenRenderbuffers") &&
         offscreen_load_proc(&offscreen_fbo.delete_renderbuffers, "glDeleteRenderbuffers") &&
         offscreen_load_proc(&offscreen_fbo.bind_renderbuffer, "glBindRenderbuffer") &&
         offscreen_load_proc(&offscreen_fbo.renderbuffer_storage_multisample, "glRenderbufferStorageMultisample") &&
         offscreen_load_proc(&offscreen_fbo.framebuffer_renderbuffer, "glFramebufferRenderbuffer") &&
         offscreen_load_proc(&offscreen_fbo.blit_framebuffer, "glBlitFramebuffer");
}

// With `samples` 0 the multisample call allocates ordinary single-sampled storage, so one entry
// point serves every target.
static GLuint offscreen_renderbuffer(GLenum format, int samples, int width, int height) {
  GLuint name = 0;
  offscreen_fbo.gen_renderbuffers(1, &name);
  offscreen_fbo.bind_renderbuffer(GL_RENDERBUFFER, name);
  offscreen_fbo.renderbuffer_storage_multisample(GL_RENDERBUFFER, samples, format, width, height);
  return name;
}

static_assert(display_colour_bits == 8 && display_depth_bits == 24 && display_stencil_bits == 8,
              "the framebuffer objects are GL_RGBA8 and GL_DEPTH24_STENCIL8: the show's buffer depths");

// Leaves the new framebuffer bound for both drawing and reading. The names are stored in *target
// even when the result is false, so the caller must still delete it.
static bool offscreen_target_create(OffscreenTarget* target, int width, int height, int samples, bool with_depth) {
  *target = OffscreenTarget{0, 0, 0, width, height};
  offscreen_fbo.gen_framebuffers(1, &target->framebuffer);
  offscreen_fbo.bind_framebuffer(GL_FRAMEBUFFER, target->framebuffer);
  target->colour = offscreen_renderbuffer(GL_RGBA8, samples, width, height);
  offscreen_fbo.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colour);
  if (with_depth) {
    target->depth_stencil = offscreen_renderbuffer(GL_DEPTH24_STENCIL8, samples, width, height);
    offscreen_fbo.framebuffer_renderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           target->depth_stencil);
  }
  return offscreen_fbo.check_framebuffer_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Zeroing the target makes a second call harmless. One that was never made calls no entry point,
// so this also works when loading them failed.
static void offscreen_target_delete(OffscreenTarget* target) {
  if (target->framebuffer) offscreen_fbo.delete_framebuffers(1, &target->framebuffer);
  const GLuint buffers[2] = {target->colour, target->depth_stencil};
  for (GLuint b : buffers)
    if (b) offscreen_fbo.delete_renderbuffers(1, &b);
  *target = OffscreenTarget{};
}

// Call it only with no targets standing: the names would be overwritten, and the multisampled path
// relies on halvings already being 0.
const char* offscreen_antialias_create(int width, int height, int samples) {
  if (!offscreen_fbo_load()) return nullptr;
  GLint max_samples = 0, max_side = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_side);
  const char* kind = "multisampled";
  bool ok = true;
  if (max_samples >= samples) {
    ok = offscreen_target_create(&offscreen_targets.drawn, width, height, samples, true);
  } else {
    // Up to 4 samples are met by 2x2 drawn pixels for each final one, more by 4x4. Asked for 8 at
    // 1280x720 where the driver has only 4, it draws at 5120x2880, halves to 2560x1440 in
    // halves[0], then to 1280x720 in `resolved`.
    const int halvings = samples <= 4 ? 1 : 2;
    const int scale = 1 << halvings;
    // Nothing has been made yet, so there is nothing to delete on this way out.
    if (width * scale > max_side || height * scale > max_side) return nullptr;
    ok = offscreen_target_create(&offscreen_targets.drawn, width * scale, height * scale, 0, true);
    for (int i = 0; ok && i + 1 < halvings; ++i)
      ok = offscreen_target_create(&offscreen_targets.halves[i], width * scale >> (i + 1), height * scale >> (i + 1),
                                   0, false);
    offscreen_targets.halvings = halvings;
    kind = "supersampled";
  }
  ok = ok && offscreen_target_create(&offscreen_targets.resolved, width, height, 0, false);
  if (!ok) {
    // Also clears a partly built set. Deleting the bound framebuffer object puts the binding back
    // to the pbuffer, which display_open then falls back to.
    offscreen_antialias_delete();
    return nullptr;
  }
  // Each creation bound its own target, `resolved` last, so the drawn one has to be bound again.
  offscreen_fbo.bind_framebuffer(GL_FRAMEBUFFER, offscreen_targets.drawn.framebuffer);
  return kind;
}

// Needs the context still current if any target exists, so display_close calls it before closing
// the context.
void offscreen_antialias_delete() {
  offscreen_target_delete(&offscreen_targets.drawn);
  for (OffscreenTarget& t : offscreen_targets.halves) offscreen_target_delete(&t);
  offscreen_target_delete(&offscreen_targets.resolved);
  offscreen_targets.halvings = 0;
}

bool offscreen_antialias_active() {
  return offscreen_targets.drawn.framebuffer != 0;
}

int offscreen_antialias_drawn_width() {
  return offscreen_targets.drawn.width;
}

int offscreen_antialias_drawn_height() {
  return offscreen_targets.drawn.height;
}

// Copies colour only, and leaves `from` bound for reading and `to` for drawing; the caller must
// restore the bindings.
static void offscreen_blit(const OffscreenTarget& from, const OffscreenTarget& to, GLenum filter) {
  offscreen_fbo.bind_framebuffer(GL_READ_FRAMEBUFFER, from.framebuffer);
  offscreen_fbo.bind_framebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
  offscreen_fbo.blit_framebuffer(0, 0, from.width, from.height, 0, 0, to.width, to.height, GL_COLOR_BUFFER_BIT,
                                 filter);
}

void offscreen_antialias_resolve() {
  // Without antialiasing the bindings stay alone and reading takes the pbuffer itself.
  if (!offscreen_antialias_active()) return;
  // The letterbox's scissor would clip the copies.
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  const OffscreenTarget* from = &offscreen_targets.drawn;
  for (int i = 0; i + 1 < offscreen_targets.halvings; ++i) {
    offscreen_blit(*from, offscreen_targets.halves[i], GL_LINEAR);
    from = &offscreen_targets.halves[i];
  }
  // With no halvings this blit is what merges the samples; GL requires equal source and
  // destination sizes for that, which creation ensured, so there is no scaling to filter.
  offscreen_blit(*from, offscreen_targets.resolved, offscreen_targets.halvings > 0 ? GL_LINEAR : GL_NEAREST);
  offscreen_fbo.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen_targets.resolved.framebuffer);
  // The last blit left `resolved` bound for drawing; without this the next frame would be drawn
  // into it.
  offscreen_fbo.bind_framebuffer(GL_DRAW_FRAMEBUFFER, offscreen_targets.drawn.framebuffer);
  if (scissored) glEnable(GL_SCISSOR_TEST);
}

void offscreen_antialias_read_done() {
  if (offscreen_antialias_active())
    offscreen_fbo.bind_framebuffer(GL_READ_FRAMEBUFFER, offscreen_targets.drawn.framebuffer);
}
