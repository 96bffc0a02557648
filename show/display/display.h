// The fullscreen window, its OpenGL context and the fixed state every scene assumes: what the scenes
// and the runtime call. Main thread only. Every call is harmless before display_open and after
// display_close.
// The window is one implementation per platform; each executable links one (the platforms in
// CMakeLists.txt):
//   platform/desktop/display_desktop.cpp      a fullscreen GLFW window (Linux, Windows)
//   platform/browser/display_browser.cpp      the page's canvas, through emscripten's GLFW
//   platform/offscreen/display_offscreen.cpp  a Mesa EGL pbuffer (halcyra-capture)
// What they share (the fixed state, the projection, the letterbox, the buffer depths) is in
// display_shared.h and display_shared.cpp.
#pragma once

constexpr int display_width = 1280;   // pixels: the picture the show is drawn for
constexpr int display_height = 720;
constexpr char display_title[] = "Vorlane - Halcyra";

void display_open();
void display_close();
void frame_clear();
void frame_present();  // swaps, then processes window events (Esc, close requests)
void set_perspective(float fovy_degrees);

struct ViewRect {
  int x, y, width, height;  // framebuffer pixels, origin lower left
};

// The framebuffer pixels an upright eye-space rectangle from (x0, y0) to (x1, y1) at depth z (below 0)
// covers under the last set_perspective, pushed out by margin pixels on every side and cut to the
// picture: where a draw of it can show.
ViewRect display_screen_box(float x0, float y0, float x1, float y1, float z, int margin);

// Non-zero if Esc was down at, or pressed during, the last event processing, or the viewer asked to end
// the show another way the platform offers (the desktop's console, the page's leaving fullscreen).
int display_esc_down();
int display_is_open();    // non-zero while the window is open
double display_time();    // seconds, monotonic; 0 while the display is not initialised
// How many OpenGL contexts display_open has made in this process (0 before the first): an OpenGL name
// kept from an earlier context means nothing, or something else, in the current one.
int display_context_count();
