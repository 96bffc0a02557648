// What the display layers (display_desktop.cpp, display_browser.cpp, display_offscreen.cpp) share,
// defined in display_shared.cpp; the scenes see only display.h. Main thread.
#pragma once
#include "display/display.h"

// The framebuffer every layer asks for, bits: 8 each of red, green, blue and alpha, a 24-bit depth
// buffer and an 8-bit stencil buffer.
constexpr int display_colour_bits = 8;
constexpr int display_depth_bits = 24;
constexpr int display_stencil_bits = 8;

// The blending, depth and hint state every scene assumes, set once in each new context (which it counts).
void display_apply_fixed_state();

// The largest 16:9 rectangle centred in a framebuffer: where the picture goes, bars around it.
ViewRect display_letterbox(int framebuffer_width, int framebuffer_height);
ViewRect display_viewport();  // the picture's rectangle in the open window; 1280x720 at 0,0 until set
void display_set_viewport(ViewRect picture);  // at open, and when the framebuffer changes size
// The scissor the display layer keeps (a letterbox's picture, a hidden page's single pixel). Every
// layer sets it here, which sets OpenGL's and remembers it, so that drawing can cut a clip to it
// without asking OpenGL: in a browser such a question waits for the GPU process to catch up.
struct DisplayScissor {
  bool enabled;
  ViewRect box;
};
void display_set_scissor(DisplayScissor scissor);
DisplayScissor display_scissor();

// At open, and again when the framebuffer changes size: puts the picture in the framebuffer's letterbox
// (viewport, and a scissor only when there are bars). Returns whether there are bars, which frame_clear
// must blacken with display_clear_bars before the scene's own clear.
bool display_fit_picture(int framebuffer_width, int framebuffer_height);
void display_clear_bars();
// The frame's own clear: colour, depth and the stencil beside it.
void display_clear_picture();
