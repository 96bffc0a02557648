// What the scene tests look at: the scene state declared in show/scenes/scenes.h, a few pixels, and the
// geometry a render sends to OpenGL, caught in feedback mode (after transformation and clipping, before
// rasterisation) so positions and colours can be checked exactly, not through the rasteriser.
#pragma once
#include "display/display.h"
#include "display/gl.h"
#include "support/gl_readback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

struct FeedbackVertex {
  float x, y;        // window pixels from the lower left
  float depth;       // window depth, 0 to 1
  float r, g, b, a;  // the vertex colour as OpenGL clamped it
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

// Every polygon that `draw` sends down, in order. Quads may come back split into triangles.
inline std::vector<FeedbackPolygon> capture_polygons(const std::function<void()>& draw) {
  static std::vector<GLfloat> buffer(1 << 20);
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint used = glRenderMode(GL_RENDER);
  std::vector<FeedbackPolygon> polygons;
  constexpr int vertex_floats = 7;
  for (GLint i = 0; i < used;) {
    const GLint token = static_cast<GLint>(buffer[i++]);
    if (token == GL_POLYGON_TOKEN) {
      const int count = static_cast<int>(buffer[i++]);
      FeedbackPolygon polygon;
      for (int v = 0; v < count; ++v, i += vertex_floats) {
        const GLfloat* f = &buffer[i];
        polygon.push_back(FeedbackVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
      }
      polygons.push_back(polygon);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      i += 2 * vertex_floats;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      i += vertex_floats;
    } else {
      i += 1;  // pass-through value
    }
  }
  return polygons;
}

// A projection under which window coordinates give eye space back exactly: 10 pixels per unit, eye
// (0, 0) at the window centre, eye z from +50 (depth 0) to -50 (depth 1). For scenes whose renders leave
// the projection to their init.
constexpr double eye_pixels_per_unit = 10.0;
constexpr double eye_depth_range = 50.0;

inline void load_eye_space_projection() {
  const double half_w = display_width / 2.0 / eye_pixels_per_unit;
  const double half_h = display_height / 2.0 / eye_pixels_per_unit;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half_w, half_w, -half_h, half_h, -eye_depth_range, eye_depth_range);
  glMatrixMode(GL_MODELVIEW);
}

struct EyePoint {
  double x, y, z;
};

inline EyePoint eye_of(const FeedbackVertex& v) {
  return EyePoint{v.x / eye_pixels_per_unit - display_width / 2.0 / eye_pixels_per_unit,
                  v.y / eye_pixels_per_unit - display_height / 2.0 / eye_pixels_per_unit,
                  eye_depth_range - 2.0 * eye_depth_range * v.depth};
}

// Polygons whose vertices all carry this colour (within one 8-bit step).
inline std::vector<FeedbackPolygon> with_colour(const std::vector<FeedbackPolygon>& polygons, float r, float g,
                                                float b, float a) {
  std::vector<FeedbackPolygon> found;
  constexpr float step = 1.0f / 255.0f;
  for (const FeedbackPolygon& p : polygons) {
    bool match = !p.empty();
    for (const FeedbackVertex& v : p) {
      match = match && std::abs(v.r - r) < step && std::abs(v.g - g) < step && std::abs(v.b - b) < step &&
              std::abs(v.a - a) < step;
    }
    if (match) found.push_back(p);
  }
  return found;
}

// Extent of a set of polygons in eye space (eye-space projection) or window pixels.
struct Box {
  double min_x = 1e30, max_x = -1e30, min_y = 1e30, max_y = -1e30, min_z = 1e30, max_z = -1e30;
};

inline Box eye_box(const std::vector<FeedbackPolygon>& polygons) {
  Box box;
  for (const FeedbackPolygon& p : polygons) {
    for (const FeedbackVertex& v : p) {
      const EyePoint e = eye_of(v);
      box.min_x = std::min(box.min_x, e.x), box.max_x = std::max(box.max_x, e.x);
      box.min_y = std::min(box.min_y, e.y), box.max_y = std::max(box.max_y, e.y);
      box.min_z = std::min(box.min_z, e.z), box.max_z = std::max(box.max_z, e.z);
    }
  }
  return box;
}

inline Box window_box(const std::vector<FeedbackPolygon>& polygons) {
  Box box;
  for (const FeedbackPolygon& p : polygons) {
    for (const FeedbackVertex& v : p) {
      box.min_x = std::min<double>(box.min_x, v.x), box.max_x = std::max<double>(box.max_x, v.x);
      box.min_y = std::min<double>(box.min_y, v.y), box.max_y = std::max<double>(box.max_y, v.y);
      box.min_z = std::min<double>(box.min_z, v.depth), box.max_z = std::max<double>(box.max_z, v.depth);
    }
  }
  return box;
}

using Rgb = std::array<int, 3>;

inline Rgb pixel_at(int x, int y) {  // window pixels from the lower left, read from the frame being drawn
  std::uint8_t p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Rgb{p[0], p[1], p[2]};
}

inline std::array<float, 4> clear_colour() {
  std::array<float, 4> c{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c.data());
  return c;
}

// One frame as the sequencer makes it, without the present: clear, then the render.
inline void frame(void (*render)(float), float dt) {
  frame_clear();
  render(dt);
}

class SceneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_open(); }
  static void TearDownTestSuite() { display_close(); }
  void SetUp() override {
    ASSERT_TRUE(display_is_open()) << "needs an X display; ./scripts/test provides one";
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};
