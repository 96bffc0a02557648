/*
 * Gives a test an X server and then acts on it as a client would: finding windows by title,
 * sending keys and close requests, and reading sizes, positions and pixels. xvfb_start either
 * launches a server and learns its display number through a pipe, or borrows a running one. The
 * XvfbServer's pid records which: above 0 it is a child to be ended, at -1 there is nothing to
 * end. The display string then goes to x11_open, whose connection the other x11_ functions take.
 * That call also installs the error handler that lets queries on vanished windows fail quietly.
 */
#include <X11/Xlib.h>

#include "support/x11_session.h"

#include "support/process.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

// The shared screen HALCYRA_TEST_SCREEN names, if it is width x height.
static XvfbServer shared_screen(const char* display, int width, int height) {
  XvfbServer server;
  Display* dpy = XOpenDisplay(display);
  if (!dpy) {
    std::fprintf(stderr, "HALCYRA_TEST_SCREEN %s cannot be opened\n", display);
    return server;
  }
  const int screen_width = DisplayWidth(dpy, DefaultScreen(dpy));
  const int screen_height = DisplayHeight(dpy, DefaultScreen(dpy));
  XCloseDisplay(dpy);
  if (screen_width != width || screen_height != height) {
    std::fprintf(stderr, "HALCYRA_TEST_SCREEN %s is %dx%d, not %dx%d\n", display, screen_width, screen_height,
                 width, height);
    return server;
  }
  // pid stays -1 here, so neither xvfb_stop nor the destructor will end a server that others
  // share.
  server.display = display;
  return server;
}

XvfbServer xvfb_start(int width, int height) {
  const char* shared = std::getenv("HALCYRA_TEST_SCREEN");
  if (shared && *shared) return shared_screen(shared, width, height);
  XvfbServer server;
  int fds[2];
  if (pipe(fds) != 0) return server;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string fd = std::to_string(fds[1]);
  const char* launcher = HALCYRA_SOURCE_DIR "/tests/support/screen-server";
  const char* args[] = {launcher, size.c_str(), "-displayfd", fd.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File descriptor 2 is stderr, so the launcher's messages do not mix with the test's output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child needs only the write end, which it inherits under the same number that was passed
  // after -displayfd.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (posix_spawn(&server.pid, launcher, &actions, nullptr, const_cast<char**>(args), environ) != 0) server.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must be closed, or the read below would never see end of
  // file if the launcher died early.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const double deadline = process_now() + 10.0;
  char c;
  // Each poll waits at most 100 ms, so the 10 s deadline is checked even while the server stays
  // silent. The number comes one byte at a time up to the newline: '9', '9', '\n' gives ":99". End
  // of file or a failed poll also ends the loop.
  while (server.pid > 0 && process_now() < deadline && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Without a number the display stays empty, but pid is kept, so a server that was spawned and
  // never answered is still ended by the destructor.
  if (!number.empty()) server.display = ":" + number;
  return server;
}

void xvfb_stop(XvfbServer& server) {
  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
  }
  // Resetting pid makes a second call harmless: the destructor runs this again after an explicit
  // stop, and by then the system may have given the old pid to another process.
  server.pid = -1;
  server.display.clear();
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept
    : pid(std::exchange(other.pid, -1)), display(std::move(other.display)) {
  // A moved-from string has an unspecified value; clearing it keeps the emptied object looking
  // like a server that never started.
  other.display.clear();
}

XvfbServer& XvfbServer::operator=(XvfbServer&& other) noexcept {
  if (this != &other) {
    // The server held so far must end before its pid is overwritten, or nothing could reap it. The
    // self-assignment check keeps this from ending the very server being kept.
    xvfb_stop(*this);
    pid = std::exchange(other.pid, -1);
    display = std::move(other.display);
    other.display.clear();
  }
  return *this;
}

XvfbServer::~XvfbServer() {
  xvfb_stop(*this);
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, which XFetchName reads. The
// length of 1024 counts 32-bit units, so up to 4096 bytes are read. An untitled window gives an
// empty string, which the search below takes as the sign of a possible frame.
static std::string window_title(Display* dpy, Window w) {
  Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// The viewable windows titled `title` among the children of `parent`, and with `frames`, among those
// of its untitled children too: where a window manager runs, a client's window sits inside its frame.
static void windows_titled_under(Display* dpy, Window parent, const char* title, bool frames,
                                 std::vector<Window>& found) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, parent, &root_return, &parent_return, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    const std::string name = window_title(dpy, children[i]);
    if (name == title) {
      found.push_back(children[i]);
    } else if (frames && name.empty()) {
      // Passing false stops the descent after one level, so only children of the root and of its
      // untitled windows are examined.
      windows_titled_under(dpy, children[i], title, false, found);
    }
  }
  if (children) XFree(children);
}

static std::vector<Window> windows_titled(Display* dpy, const char* title) {
  std::vector<Window> found;
  windows_titled_under(dpy, DefaultRootWindow(dpy), title, true, found);
  return found;
}

// Searches at least once, even with a timeout of 0, then again every 20 ms. Of several matches it
// returns the first in XQueryTree's order, which runs from the bottom of the stack up.
Window x11_find_window(Display* dpy, const char* title, double timeout_seconds) {
  const double deadline = process_now() + timeout_seconds;
  do {
    std::vector<Window> found = windows_titled(dpy, title);
    if (!found.empty()) return found.front();
    usleep(20000);
  } while (process_now() < deadline);
  return 0;
}

int x11_count_windows(Display* dpy, const char* title) {
  return static_cast<int>(windows_titled(dpy, title).size());
}

void x11_press_key(Display* dpy, unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  // Flushed before the pause, as the press would otherwise wait in Xlib's buffer and reach the
  // server together with the release.
  XFlush(dpy);
  usleep(50000);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

void x11_tap_key(Display* dpy, unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  XFlush(dpy);
}

void x11_send_key(Display* dpy, Window window, unsigned long keysym) {
  XEvent event{};
  event.xkey.type = KeyPress;
  event.xkey.display = dpy;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(dpy);
  event.xkey.time = CurrentTime;
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(dpy, keysym);
  // True lets the event pass up to an ancestor when no client has selected key presses on the
  // window itself.
  XSendEvent(dpy, window, True, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  XSendEvent(dpy, window, True, KeyReleaseMask, &event);
  XFlush(dpy);
}

void x11_request_close(Display* dpy, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the message to the client that created the
  // window, whatever events it selected.
  XSendEvent(dpy, window, False, NoEventMask, &event);
  XFlush(dpy);
}

void x11_output_mode(Display* dpy, int* width, int* height) {
  *width = *height = 0;
  const Window root = DefaultRootWindow(dpy);
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(dpy, root);
  if (!resources) return;
  RROutput output = XRRGetOutputPrimary(dpy, root);
  if (output == 0 && resources->noutput > 0) output = resources->outputs[0];
  if (XRROutputInfo* info = XRRGetOutputInfo(dpy, resources, output)) {
    // An output without a CRTC shows nothing, so the size stays 0x0.
    if (info->crtc != 0) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, resources, info->crtc)) {
        *width = static_cast<int>(crtc->width);
        *height = static_cast<int>(crtc->height);
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(resources);
}

unsigned long x11_screen_pixel(Display* dpy, int x, int y) {
  XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0UL;
  // Keeps the low 24 bits, dropping any padding or alpha: 0xFF102030 becomes 0x102030. A pixel
  // that was read can therefore never equal the ~0 that reports failure.
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFUL;
  XDestroyImage(image);
  return pixel;
}

// A window can vanish between listing the tree and asking about it (wine makes and drops helper
// windows while it starts); the query then simply fails instead of ending the test process.
static int x11_ignore_error(Display*, XErrorEvent*) {
  return 0;
}

Display* x11_open(const std::string& display) {
  // The handler applies to the whole process, not to one connection. It covers protocol errors
  // only; losing the server goes to Xlib's separate I/O error handler.
  XSetErrorHandler(x11_ignore_error);
  return XOpenDisplay(display.c_str());
}

void x11_close(Display* dpy) {
  if (dpy) XCloseDisplay(dpy);
}

void x11_window_position(Display* dpy, Window window, int* x, int* y) {
  Window child = 0;
  *x = *y = -1;
  // Translating the window's own origin gives root coordinates even inside a window manager's
  // frame, where its attributes would give a position relative to that frame. On failure x and y
  // keep their -1.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, x, y, &child);
}

unsigned long x11_window_pixel(Display* dpy, Window window, int x, int y) {
  XImage* image = XGetImage(dpy, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return ~0UL;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFUL;
  XDestroyImage(image);
  return pixel;
}

void x11_window_size(Display* dpy, Window window, int* width, int* height) {
  // Zeroed first, so a window that has gone reports 0x0 instead of leftover stack values.
  XWindowAttributes attributes{};
  XGetWindowAttributes(dpy, window, &attributes);
  *width = attributes.width;
  *height = attributes.height;
}
