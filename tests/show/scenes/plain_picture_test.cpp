// The scenes draw most layers depth-free (no depth test, fully clear texels dropped) and cut their
// pictures' clear margins off with a scissor, because on a CPU renderer those are most of a frame's
// cost. That is only allowed while it changes no pixel, which rests on where things are (the photo
// grid never nearer than the panel, the cubes' far half inside the panel, each picture clear of what
// needs depth) and on what the textures hold. This program holds the scenes to the picture drawn the
// plain way, every layer depth-tested, every texel blended, no scissor: its glDisable and glEnable
// stand in front of OpenGL's, and while `plain` is set they keep the depth test on and the alpha and
// scissor tests off. The scenes' own code draws both pictures, over each scene's whole programme
// entry and on beats (the photo scene in every variant, both layouts, the grid at its nearest), and
// they must match byte for byte.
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

constexpr int frames_per_entry = 12;
constexpr int beat_every = 3;  // frames
// The grid's depth is 3 sin(2.5 g) - 5: at g = pi / 5 it is nearest, at the panel's plane z = -2.
constexpr float grid_nearest_clock = 0.6283185f;

std::vector<std::uint8_t> picture() {
  std::vector<std::uint8_t> rgba(static_cast<size_t>(display_width) * display_height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, display_width, display_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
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

// A scene kind and the state its render changes, so that a frame can be drawn twice from the same start.
struct SceneKind {
  const char* name;
  void (*init)();
  void (*render)(float);
  float seconds;  // its programme entry
  std::vector<float*> state;
};

// One frame from the state before it, both ways; an empty string when they match.
std::string frame_both_ways(const SceneKind& kind, float dt) {
  std::vector<float> before;
  for (float* v : kind.state) before.push_back(*v);
  const int beat = beat_pending.load();
  std::vector<std::uint8_t> drawn[2];
  for (const bool plainly : {true, false}) {
    for (size_t i = 0; i < before.size(); ++i) *kind.state[i] = before[i];
    beat_pending = beat;
    plain = plainly;
    frame_clear();
    kind.render(dt);
    plain = false;
    drawn[plainly ? 0 : 1] = picture();
  }
  return first_difference(drawn[1], drawn[0]);
}

using PlainPicture = SceneTest;

TEST_F(PlainPicture, ThePhotoScenesShortcutsLeaveThePlainPicture) {
  const SceneKind photo = {"photo_scene", photo_scene_init, photo_scene_render, 5.56f,
                           {&photo_clock, &grid_clock, &kick_depth}};
  const float dt = photo.seconds / frames_per_entry;
  for (int visit = 0; visit < photo_variant_count; ++visit) {
    photo_visits = visit;
    photo_scene_init();
    for (int f = 0; f < frames_per_entry; ++f) {
      // Once a visit, the frame with the grid nearest.
      if (f == visit % frames_per_entry) grid_clock = grid_nearest_clock - dt;
      if (f % beat_every == 0) beat_pending = 1;
      EXPECT_EQ(frame_both_ways(photo, dt), "")
          << "visit " << visit << ", frame " << f << ": photo clock " << photo_clock << " s, grid depth "
          << 3.0 * std::sin(2.5 * grid_clock) - 5.0;
    }
  }
  photo_visits = 0;
}

TEST_F(PlainPicture, TheOtherScenesShortcutsLeaveThePlainPicture) {
  const SceneKind kinds[] = {
      {"card_flyin_a", card_flyin_a_init, card_flyin_a_render, 6.56f, {&card_a_clock, &card_rise, &card_alpha}},
      {"card_flyin_b", card_flyin_b_init, card_flyin_b_render, 6.56f, {&card_b_clock, &card_push, &card_approach}},
      {"flag_transition", flag_transition_init, flag_transition_render, 1.0f, {&transition_clock}},
      {"ring_scene_b", ring_scene_b_init, ring_scene_b_render, 5.56f, {&ring_b.clock, &kick_depth}},
      {"ring_scene_a", ring_scene_a_init, ring_scene_a_render, 5.56f, {&ring_a.clock, &kick_depth}},
      {"card_flyin_c", card_flyin_c_init, card_flyin_c_render, 6.56f, {&card_c_clock}},
  };
  for (const SceneKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.init();
    const float dt = kind.seconds / frames_per_entry;
    for (int f = 0; f < frames_per_entry; ++f) {
      if (f % beat_every == 0) beat_pending = 1;
      EXPECT_EQ(frame_both_ways(kind, dt), "") << "frame " << f;
    }
  }
  beat_pending = 0;
}

}  // namespace
