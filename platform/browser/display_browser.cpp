// The display layer in a browser: emscripten's GLFW 3 on the page's canvas, drawn at the show's
// 1280x720 (the page scales it to the screen with bars). The canvas is opaque, so blended areas never
// let the page show through. The page presents each animation frame when the frame loop returns, so
// frame_present has nothing to swap. The context lives as long as the page: display_close only marks
// the display closed, and the page reloads before a second run.
#include "display/display.h"
#include "display/display_shared.h"
#include "display/gl.h"
#include "display_browser.h"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

static struct {
  GLFWwindow* window;  // created at the first display_open, kept for the page's life
  bool open;
  bool end_requested;
  bool hidden;  // see web_display_hide_frames
} web_display = {nullptr, false, false, false};

void display_open() {
  if (web_display.open) return;
  if (!web_display.window) {
    if (!glfwInit()) return;
    glfwWindowHint(GLFW_RED_BITS, display_colour_bits);
    glfwWindowHint(GLFW_GREEN_BITS, display_colour_bits);
    glfwWindowHint(GLFW_BLUE_BITS, display_colour_bits);
    // No alpha channel: the canvas is opaque (above).
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, display_depth_bits);
    glfwWindowHint(GLFW_STENCIL_BITS, display_stencil_bits);
    web_display.window = glfwCreateWindow(display_width, display_height, display_title, nullptr, nullptr);
    if (!web_display.window) return;
    glfwMakeContextCurrent(web_display.window);
  }
  web_display.open = true;
  web_display.end_requested = false;
  // A fresh context's state, as the desktop show starts from: black clear, no scissor.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  display_set_scissor(DisplayScissor{false, {0, 0, display_width, display_height}});
  glViewport(0, 0, display_width, display_height);
  display_apply_fixed_state();
}

void display_close() {
  web_display.open = false;
}

void frame_clear() {
  if (!web_display.open) return;
  // The scenes never touch the scissor, so setting it here holds for the whole tick.
  display_set_scissor(web_display.hidden ? DisplayScissor{true, {0, 0, 1, 1}}
                                          : DisplayScissor{false, {0, 0, display_width, display_height}});
  display_clear_picture();
}

void frame_present() {}

int display_esc_down() {
  return web_display.open && web_display.end_requested;
}

int display_is_open() {
  return web_display.open;
}

double display_time() {
  return web_display.window ? emscripten_get_now() / 1000.0 : 0.0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_display_request_end() {
  web_display.end_requested = true;
}

void web_display_hide_frames(bool hidden) {
  web_display.hidden = hidden;
}
