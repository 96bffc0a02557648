// The offscreen display layer's parts, which display_offscreen.cpp puts together: the EGL context
// (offscreen_context.cpp), the multisampled or supersampled framebuffers the scenes draw into when
// antialiasing is asked (offscreen_antialias.cpp), and reading a frame back (offscreen_readback.cpp,
// whose calls are in display_offscreen.h). Main thread.
#pragma once

// A Mesa EGL display on the surfaceless platform, a pbuffer of width x height with the show's buffer
// depths, and a desktop OpenGL context made current on it. False when any of it fails; what was made
// is released by offscreen_context_close.
bool offscreen_context_open(int width, int height);
// Replaces the pbuffer by one of width x height and makes the context current on it again.
bool offscreen_context_resize(int width, int height);
void offscreen_context_close();  // harmless when nothing is open
// An OpenGL or EGL entry point of the driver's, to be cast to its type; null when it has none.
using OffscreenProc = void (*)();
OffscreenProc offscreen_context_proc(const char* name);
// Sets *f to the entry point `name`, cast to f's type; false when the driver has none.
template <typename F>
bool offscreen_load_proc(F* f, const char* name) {
  *f = reinterpret_cast<F>(offscreen_context_proc(name));
  return *f != nullptr;
}

// With the context current: framebuffer objects to draw into with `samples` samples per pixel for a
// picture of width x height, multisampled where the driver has the samples, else drawn at 2 or 4
// times the size per side to be halved down. Leaves the one drawn into bound and returns
// "multisampled" or "supersampled"; returns null, leaving none made, where the driver cannot.
const char* offscreen_antialias_create(int width, int height, int samples);
void offscreen_antialias_delete();  // harmless when none were made
bool offscreen_antialias_active();
// The size of the framebuffer the scenes draw into, pixels.
int offscreen_antialias_drawn_width();
int offscreen_antialias_drawn_height();
// Leaves the picture, at the asked size, in the framebuffer that glReadPixels reads; after reading,
// offscreen_antialias_read_done points reading back at the one drawn into.
void offscreen_antialias_resolve();
void offscreen_antialias_read_done();

// With the context current, the picture of width x height just drawn (display_offscreen.h's reads):
// copied into rgba at once, rows bottom first or top first (alpha then opaque); or later, its bytes
// in rgba once the next later read has returned or offscreen_readback_finish, reading at once where
// the driver has no pixel buffers.
void offscreen_readback_bottom_up(unsigned char* rgba, int width, int height);
void offscreen_readback_top_down(unsigned char* rgba_top_down, int width, int height);
void offscreen_readback_later(unsigned char* rgba, int width, int height);
void offscreen_readback_finish();
// The pixel buffers the later reads use, released with the context; reads still asked for are
// dropped, so finish them first.
void offscreen_readback_release();
