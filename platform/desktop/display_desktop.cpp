// Thin layer over GLFW 3 that behaves as the show expects of its windowing library:
// events are processed only in frame_present, a close request closes the window there,
// Esc reads 0 without a window, and the window is torn down at exit if nobody closed it.
#include "console_stop.h"
#include "display/display.h"
#include "display/display_shared.h"
#include "display/draw.h"
#include "display/gl.h"

#include <GLFW/glfw3.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <initializer_list>

constexpr int display_refresh_hz = 60;

static struct {
  GLFWwindow* window;  // null when closed
  bool initialised;    // glfwInit succeeded and glfwTerminate has not run
  bool atexit_registered;
  bool letterboxed;    // framebuffer is not exactly the picture: bars to clear
  bool esc_pressed;    // an Esc press arrived during the last event processing
} display = {nullptr, false, false, false, false};

// A tap whose press and release both arrive between two frames leaves the key up by the time it is
// read, so the press itself is remembered until the next event processing.
static void display_on_key(GLFWwindow*, int key, int, int action, int) {
  if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS) display.esc_pressed = true;
}

// A window manager may fit the window to the screen only after it is mapped (a Wayland compositor's
// does so for Xwayland), so the framebuffer can change size after display_open: the picture follows.
static void display_on_framebuffer_size(GLFWwindow*, int width, int height) {
  display.letterboxed = display_fit_picture(width, height);
}

// The driver's first swap and its first draw in each state compile and allocate what it needs (on
// llvmpipe about 45 ms and 40 ms). Paid here, off-screen in the back buffer, they fall inside the
// sound device's start-up instead of delaying the programme's first frames behind the music. The
// draws are the scenes' own primitives, all blended: a tinted texture, an opaque one (which replaces),
// an alpha-only one (a shadow), a flat quad and a cube, each depth-tested and each depth-free, as the
// scenes draw their layers. Leaves a black frame presented, texturing and the alpha test off.
static void display_warm_up() {
  const GLubyte white[4] = {255, 255, 255, 255};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  for (const GLuint texture : textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture == textures[0]) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE, white);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(GL_MODULATE));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const bool depth : {true, false}) {
    if (!depth) draw_depth_free_begin();
    draw_textured_quad(textures[0], -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    draw_textured_quad(textures[0], -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    draw_textured_quad(textures[1], -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    draw_flat_quad(-1.0f, -1.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    draw_shadow_cube(0.5f, 0.5f);
    if (!depth) draw_depth_free_end();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, textures);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glfwSwapBuffers(display.window);
}

// GLFW loads the joystick libraries in glfwInit and unloads them in glfwTerminate, while the input
// thread of wine's XInput may still be running in them: about one exit in ten then crashed executing
// unmapped code. Kept loaded, they go with the process instead. Windows only.
static void display_keep_input_libraries() {
#ifdef _WIN32
  for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"dinput8.dll"}) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
  }
#endif
}

static void display_shutdown() {
  if (!display.initialised) return;
  glfwTerminate();  // also destroys the window and restores the desktop mode
  display.window = nullptr;
  display.initialised = false;
}

void display_open() {
  if (display.initialised) return;
  if (!glfwInit()) return;
  display.initialised = true;
  display_keep_input_libraries();
  if (!display.atexit_registered) {
    std::atexit(display_shutdown);
    display.atexit_registered = true;
  }

  glfwWindowHint(GLFW_REFRESH_RATE, display_refresh_hz);
  glfwWindowHint(GLFW_RED_BITS, display_colour_bits);
  glfwWindowHint(GLFW_GREEN_BITS, display_colour_bits);
  glfwWindowHint(GLFW_BLUE_BITS, display_colour_bits);
  glfwWindowHint(GLFW_ALPHA_BITS, display_colour_bits);
  glfwWindowHint(GLFW_DEPTH_BITS, display_depth_bits);
  glfwWindowHint(GLFW_STENCIL_BITS, display_stencil_bits);
  // No version hint: the driver's legacy context, so the fixed-function calls work.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);

  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  display.window = glfwCreateWindow(display_width, display_height, display_title, monitor, nullptr);
  if (!display.window) return;
  glfwMakeContextCurrent(display.window);
  glfwSetWindowTitle(display.window, display_title);
  glfwSetInputMode(display.window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  glfwSetInputMode(display.window, GLFW_STICKY_KEYS, GLFW_FALSE);
  glfwSetKeyCallback(display.window, display_on_key);
  glfwSetFramebufferSizeCallback(display.window, display_on_framebuffer_size);

  int fb_width = 0, fb_height = 0;
  glfwGetFramebufferSize(display.window, &fb_width, &fb_height);
  display.letterboxed = display_fit_picture(fb_width, fb_height);

  display_apply_fixed_state();
  display_warm_up();
}

void display_close() {
  display_shutdown();
}

void frame_clear() {
  if (!display.window) return;
  if (display.letterboxed) display_clear_bars();
  display_clear_picture();
}

void frame_present() {
  if (!display.window) return;
  glfwSwapBuffers(display.window);
  display.esc_pressed = false;
  glfwPollEvents();
  if (glfwWindowShouldClose(display.window)) {
    glfwDestroyWindow(display.window);
    display.window = nullptr;
  }
}

// Ctrl+C or a closed terminal asks what Esc asks, and is answered where Esc is.
int display_esc_down() {
  if (!display.window) return 0;
  return display.esc_pressed || glfwGetKey(display.window, GLFW_KEY_ESCAPE) == GLFW_PRESS ||
         console_stop_requested();
}

int display_is_open() {
  return display.window != nullptr;
}

double display_time() {
  return display.initialised ? glfwGetTime() : 0.0;
}
