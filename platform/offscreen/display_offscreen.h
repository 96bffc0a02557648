// What only the offscreen display layer offers: a framebuffer of any size, optionally antialiased,
// and reading back the frame just drawn. Main thread.
#pragma once

constexpr int offscreen_min_width = 640;    // pixels
constexpr int offscreen_min_height = 360;
constexpr int offscreen_max_width = 3840;
constexpr int offscreen_max_height = 2160;
constexpr int offscreen_max_samples = 16;

// Before display_open: the framebuffer's size (within the limits above; the 16:9 picture is
// letterboxed in any other shape) and its samples per pixel (1: none, the show's own picture).
// Returns false, changing nothing, for a size or sample count out of range. Default 1280x720, 1.
bool offscreen_configure(int width, int height, int samples);
int offscreen_width();
int offscreen_height();
// How the asked samples are made once the display is open: "multisampled", "supersampled" (the
// driver offers too few samples, so the picture is drawn larger and averaged down) or "none".
const char* offscreen_antialiasing();

// Copies the picture (width*height*4 bytes) into rgba_top_down, rows from the top, opaque as the
// screen shows it.
void offscreen_read_frame(unsigned char* rgba_top_down);
// The same picture as OpenGL keeps it, rows from the bottom and alpha as blending left it: for an
// encoder that flips and drops alpha itself, at no cost here.
void offscreen_read_frame_bottom_up(unsigned char* rgba);
// The same, without waiting for the frame to be drawn: its bytes are in rgba once the next call has
// returned, or offscreen_read_frames_finish, or display_close (which finishes what is asked). So the
// renderer draws the next frame while this one is copied out. Where the driver cannot, it reads at once.
void offscreen_read_frame_later(unsigned char* rgba);
void offscreen_read_frames_finish();
