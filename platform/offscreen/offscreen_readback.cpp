// The offscreen layer's readback: the frame just drawn, copied out at the asked size.
#include "display/display.h"
#include "display/gl.h"
#include "display_offscreen.h"
#include "offscreen_parts.h"

#include <algorithm>

void offscreen_read_frame_bottom_up(unsigned char* rgba) {
  if (!display_is_open()) return;
  offscreen_antialias_resolve();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, offscreen_width(), offscreen_height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  offscreen_antialias_read_done();
}

void offscreen_read_frame(unsigned char* rgba_top_down) {
  if (!display_is_open()) return;
  offscreen_read_frame_bottom_up(rgba_top_down);
  const int width = offscreen_width(), height = offscreen_height();
  // A screen shows no alpha: blending leaves partial alpha in the buffer that a PNG would keep.
  const long pixels = static_cast<long>(width) * height;
  for (long i = 0; i < pixels; ++i) rgba_top_down[i * 4 + 3] = 255;
  // OpenGL hands rows bottom first; pictures want them top first.
  const long stride = static_cast<long>(width) * 4;
  for (int y = 0; y < height / 2; ++y) {
    unsigned char* top = rgba_top_down + y * stride;
    std::swap_ranges(top, top + stride, rgba_top_down + (height - 1 - y) * stride);
  }
}
