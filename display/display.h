// The fullscreen window, its OpenGL context and the fixed state every scene assumes.
// Main thread only. Every call is harmless before display_open and after display_close.
// The window is one implementation per platform; each executable links one (the platforms in
// CMakeLists.txt):
//   display_desktop.cpp    a fullscreen GLFW window (Linux, Windows)
//   display_browser.cpp    the page's canvas, through emscripten's GLFW
//   display_offscreen.cpp  a Mesa EGL pbuffer (halcyra-capture)
// display_shared.cpp holds what they share: the fixed state, the projection and the letterbox.
#pragma once

constexpr int display_width = 1280;   // pixels: the picture the show is drawn for
constexpr int display_height = 720;
constexpr char display_title[] = "Vorlane - Halcyra";

struct ViewRect {
  int x, y, width, height;  // framebuffer pixels, origin lower left
};

void display_open();
void display_close();
void frame_clear();
void frame_present();  // swaps, then processes window events (Esc, close requests)
void set_perspective(float fovy_degrees);

int display_esc_down();   // non-zero if Esc was down at, or pressed during, the last event processing
int display_is_open();    // non-zero while the window is open
double display_time();    // seconds, monotonic; 0 while the display is not initialised

// For the display layers: the blending, depth and hint state every scene assumes, set once at open.
void display_apply_fixed_state();

// The largest 16:9 rectangle centred in a framebuffer: where the picture goes, bars around it.
ViewRect display_letterbox(int framebuffer_width, int framebuffer_height);
ViewRect display_viewport();  // the picture's rectangle in the open window; 1280x720 at 0,0 until set
void display_set_viewport(ViewRect picture);  // for the display layers, at open
// For the display layers, at open: puts the picture in the framebuffer's letterbox (viewport, and a
// scissor when there are bars). Returns whether there are bars, which frame_clear must blacken with
// display_clear_bars before the scene's own clear.
bool display_fit_picture(int framebuffer_width, int framebuffer_height);
void display_clear_bars();
