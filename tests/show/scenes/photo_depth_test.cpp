// The photo scene draws most of its layers without the depth test, skipping their fully clear texels,
// and cuts its pictures' clear margins off with a scissor, because on a CPU renderer those are most of
// a frame's cost. That is only allowed while it changes no pixel, which rests on where things are (the
// grid never nearer than the panel, the cubes' far half inside the panel, the picture clear of both)
// and on what the textures hold. This program holds the scene to the picture drawn the plain way,
// every layer depth-tested, every texel blended, no scissor: its glDisable and glEnable stand in front
// of OpenGL's, and while `plain` is set they keep the depth test on and the alpha and scissor tests
// off. The scene's own code draws both pictures, in every variant, both layouts, on beats and over
// the grid's whole swing in depth, and they must match byte for byte.
#include "audio/beat.h"
#include "scene_probe.h"
#include "scenes/scenes.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool plain = false;  // main thread: the scene's shortcuts are refused while set

using Toggle = void (*)(GLenum);

Toggle opengl_toggle(const char* name) {
  return reinterpret_cast<Toggle>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The scenes are linked into this program, so their calls come here first.
void glDisable(GLenum cap) {
  static const Toggle next = opengl_toggle("glDisable");
  if (plain && cap == GL_DEPTH_TEST) return;
  next(cap);
}

void glEnable(GLenum cap) {
  static const Toggle next = opengl_toggle("glEnable");
  if (plain && (cap == GL_ALPHA_TEST || cap == GL_SCISSOR_TEST)) return;
  next(cap);
}

namespace {

constexpr int frames_per_visit = 12;
constexpr float visit_seconds = 5.56f;
constexpr int beat_every = 3;  // frames
// The grid's depth is 3 sin(2.5 g) - 5: at g = pi / 5 it is nearest, at the panel's plane z = -2.
constexpr float grid_nearest_clock = 0.6283185f;

std::vector<std::uint8_t> picture() {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(display_width) * display_height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, display_width, display_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

struct PhotoState {
  float photo_clock, grid_clock, kick_depth;
  int beat;
};

PhotoState photo_state() {
  return PhotoState{photo_clock, grid_clock, kick_depth, beat_pending.load()};
}

void set_photo_state(const PhotoState& s) {
  photo_clock = s.photo_clock, grid_clock = s.grid_clock, kick_depth = s.kick_depth;
  beat_pending = s.beat;
}

// One frame drawn from `before`, the way `plain` says.
std::vector<std::uint8_t> frame_from(const PhotoState& before, float dt, bool plainly) {
  set_photo_state(before);
  plain = plainly;
  frame_clear();
  photo_scene_render(dt);
  plain = false;
  return picture();
}

std::string first_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  size_t differing = 0, first = a.size();
  for (size_t i = 0; i < a.size(); i += 4) {
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) {
      ++differing;
      if (first == a.size()) first = i / 4;
    }
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % display_width) +
         ", " + std::to_string(first / display_width) + ")";
}

using PhotoDepth = SceneTest;

TEST_F(PhotoDepth, TheShortcutsLeaveThePictureDrawnThePlainWay) {
  const float dt = visit_seconds / frames_per_visit;
  for (int visit = 0; visit < photo_variant_count; ++visit) {
    photo_visits = visit;
    photo_scene_init();
    for (int f = 0; f < frames_per_visit; ++f) {
      // Once a visit, the frame with the grid nearest.
      if (f == visit % frames_per_visit) grid_clock = grid_nearest_clock - dt;
      if (f % beat_every == 0) beat_pending = 1;
      const PhotoState before = photo_state();
      const std::vector<std::uint8_t> plain_frame = frame_from(before, dt, true);
      const std::vector<std::uint8_t> shown = frame_from(before, dt, false);
      EXPECT_EQ(first_difference(shown, plain_frame), "")
          << "visit " << visit << ", frame " << f << ": photo clock " << photo_clock << " s, grid depth "
          << 3.0 * std::sin(2.5 * grid_clock) - 5.0;
    }
  }
  photo_visits = 0;
}

}  // namespace
