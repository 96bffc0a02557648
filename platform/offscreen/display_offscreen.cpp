// The display layer for rendering without a screen, put together from its parts (offscreen_parts.h):
// an EGL pbuffer with its context, and with antialiasing asked, framebuffer objects the scenes draw
// into instead, resolved to the capture's size when a frame is read. Same contract as the windowed
// layer; the "window" is open from display_open until display_close, and no key is ever down.
#include "display/display.h"
#include "display/display_shared.h"
#include "display/gl.h"
#include "display_offscreen.h"
#include "offscreen_parts.h"

constexpr int offscreen_unused_side = 16;  // pixels: the pbuffer's size when a framebuffer object is drawn into

static struct {
  int width, height, samples;  // as configured
  bool open;
  bool letterboxed;
  const char* antialiasing;
} offscreen = {display_width, display_height, 1, false, false, "none"};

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

void offscreen_read_frame(unsigned char* rgba_top_down) {
  if (offscreen.open) offscreen_readback_top_down(rgba_top_down, offscreen.width, offscreen.height);
}

void offscreen_read_frame_bottom_up(unsigned char* rgba) {
  if (offscreen.open) offscreen_readback_bottom_up(rgba, offscreen.width, offscreen.height);
}

void offscreen_read_frame_later(unsigned char* rgba) {
  if (offscreen.open) offscreen_readback_later(rgba, offscreen.width, offscreen.height);
}

void offscreen_read_frames_finish() {
  if (offscreen.open) offscreen_readback_finish();
}

const char* offscreen_antialiasing() {
  return offscreen.antialiasing;
}

void display_open() {
  if (offscreen.open) return;
  const bool antialiased = offscreen.samples > 1;
  if (!offscreen_context_open(antialiased ? offscreen_unused_side : offscreen.width,
                              antialiased ? offscreen_unused_side : offscreen.height))
    return;
  offscreen.antialiasing = "none";
  int drawn_width = offscreen.width, drawn_height = offscreen.height;
  if (antialiased) {
    const char* made = offscreen_antialias_create(offscreen.width, offscreen.height, offscreen.samples);
    if (made) {
      offscreen.antialiasing = made;
      drawn_width = offscreen_antialias_drawn_width();
      drawn_height = offscreen_antialias_drawn_height();
    } else if (!offscreen_context_resize(offscreen.width, offscreen.height)) {
      // Without framebuffer objects the capture still runs, with no antialiasing, into a pbuffer of
      // the full size in place of the token one; without that either, not at all.
      return;
    }
  }
  offscreen.open = true;
  offscreen.letterboxed = display_fit_picture(drawn_width, drawn_height);
  display_apply_fixed_state();
}

void display_close() {
  if (offscreen.open) {
    // The end entry closes the display in the tick after the last frame: that frame still arrives.
    offscreen_readback_finish();
    offscreen_readback_release();
    offscreen_antialias_delete();
  }
  offscreen_context_close();
  offscreen.open = false;
  offscreen.letterboxed = false;
}

void frame_clear() {
  if (!offscreen.open) return;
  if (offscreen.letterboxed) display_clear_bars();
  display_clear_picture();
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
