// A private X server and the viewer's side of it: find the show's window, press keys, close it, look at it.
// Xlib stays out of this header: its macros (None, Bool, Status) break GoogleTest.
#pragma once
#include <sys/types.h>

#include <string>

// Owns the server it started: ended and reaped when this goes, as by xvfb_stop.
struct XvfbServer {
  pid_t pid = -1;
  std::string display;  // ":N", empty when the server did not start

  XvfbServer() = default;
  XvfbServer(XvfbServer&& other) noexcept;
  XvfbServer& operator=(XvfbServer&& other) noexcept;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer();
};

struct _XDisplay;
using Display = _XDisplay;
using Window = unsigned long;

// A private screen of that size on a free display number; or, when HALCYRA_TEST_SCREEN names a
// display, that one, shared and left running (tests/win32, whose wine draws on one screen only),
// after checking its size: a display of another size gives no screen.
XvfbServer xvfb_start(int width, int height);
void xvfb_stop(XvfbServer& server);

// The top-level window whose title is `title`, waiting up to timeout_seconds; 0 if none.
Window x11_find_window(Display* dpy, const char* title, double timeout_seconds);
Display* x11_open(const std::string& display);  // null when it cannot connect
void x11_close(Display* dpy);
void x11_window_size(Display* dpy, Window window, int* width, int* height);
int x11_count_windows(Display* dpy, const char* title);
void x11_press_key(Display* dpy, unsigned long keysym);  // a real key event through XTEST
// Press and release sent together: both reach the client in one batch, as a quick tap between frames does.
void x11_tap_key(Display* dpy, unsigned long keysym);
// Press and release sent to the window itself (XSendEvent, as `xdotool key --window` does), whatever
// the focus: under Xwayland the compositor's window manager owns it and a client cannot set it
// (XSetInputFocus to the show's window fails there), so XTEST's keys go wherever it happens to be.
void x11_send_key(Display* dpy, Window window, unsigned long keysym);
void x11_request_close(Display* dpy, Window window);    // what a window manager sends on close
// The size of the mode the primary output (else the first) shows now, as XRandR says; 0x0 if none.
// The screen keeps the desktop's size while a fullscreen window changes the monitor's mode.
void x11_output_mode(Display* dpy, int* width, int* height);
void x11_window_position(Display* dpy, Window window, int* x, int* y);  // its top left on the root; -1 if gone
// Colour of a pixel of the window's own contents (x, y from its top left), as 0xRRGGBB; ~0 if unreadable.
unsigned long x11_window_pixel(Display* dpy, Window window, int x, int y);
// Colour of a screen pixel (x, y from the top left), as 0xRRGGBB.
unsigned long x11_screen_pixel(Display* dpy, int x, int y);
