// Where the photo scene puts things, in both layouts: the boxes on screen of the picture, its shadow,
// the side panel and the side card, and every corner of the three nested cubes, each against a reference
// built here from the scene's design (positions in eye units, rates per second) and the projection the
// scene set. Caught in feedback mode, so the numbers are OpenGL's own, before rasterisation.
#include "audio/beat.h"
#include "scene_probe.h"
#include "scenes/scenes.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Matrix = std::array<double, 16>;  // column-major, as OpenGL keeps it

Matrix identity() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    }
  }
  return m;
}

Matrix translation(double x, double y, double z) {
  Matrix m = identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

// A turn of `degrees` about the axis (x, y, z), right-handed, the axis normalised first.
Matrix rotation(double degrees, double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  x /= length, y /= length, z /= length;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), d = 1.0 - c;
  Matrix m = identity();
  m[0] = x * x * d + c, m[4] = x * y * d - z * s, m[8] = x * z * d + y * s;
  m[1] = y * x * d + z * s, m[5] = y * y * d + c, m[9] = y * z * d - x * s;
  m[2] = x * z * d - y * s, m[6] = y * z * d + x * s, m[10] = z * z * d + c;
  return m;
}

struct WindowPoint {
  double x, y, depth;
};

// Through `projection` and `modelview` to window pixels, on the full 1280x720 viewport.
WindowPoint to_window(const Matrix& projection, const Matrix& modelview, double x, double y, double z) {
  const Matrix pm = multiply(projection, modelview);
  double clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = pm[r] * x + pm[4 + r] * y + pm[8 + r] * z + pm[12 + r];
  return WindowPoint{(clip[0] / clip[3] + 1.0) * display_width / 2.0, (clip[1] / clip[3] + 1.0) * display_height / 2.0,
                     (clip[2] / clip[3] + 1.0) / 2.0};
}

// The screen box of an upright rectangle at depth z, cut to the window as clipping cuts it.
Box rectangle_box(const Matrix& projection, double x, double y, double z, double width, double height) {
  Box box;
  for (const auto& [cx, cy] : {std::array<double, 2>{x, y}, {x + width, y}, {x, y + height}, {x + width, y + height}}) {
    const WindowPoint p = to_window(projection, identity(), cx, cy, z);
    box.min_x = std::min(box.min_x, p.x), box.max_x = std::max(box.max_x, p.x);
    box.min_y = std::min(box.min_y, p.y), box.max_y = std::max(box.max_y, p.y);
    box.min_z = std::min(box.min_z, p.depth), box.max_z = std::max(box.max_z, p.depth);
  }
  box.min_x = std::max(box.min_x, 0.0), box.max_x = std::min(box.max_x, double(display_width));
  box.min_y = std::max(box.min_y, 0.0), box.max_y = std::min(box.max_y, double(display_height));
  return box;
}

constexpr double pixel_tolerance = 0.02;
constexpr double depth_tolerance = 1e-5;

void expect_box(const Box& got, const Box& want, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got.min_x, want.min_x, pixel_tolerance);
  EXPECT_NEAR(got.max_x, want.max_x, pixel_tolerance);
  EXPECT_NEAR(got.min_y, want.min_y, pixel_tolerance);
  EXPECT_NEAR(got.max_y, want.max_y, pixel_tolerance);
  EXPECT_NEAR(got.min_z, want.min_z, depth_tolerance);
}

std::vector<FeedbackPolygon> at_depth(const std::vector<FeedbackPolygon>& polygons, double depth) {
  std::vector<FeedbackPolygon> found;
  for (const FeedbackPolygon& p : polygons) {
    if (std::abs(p[0].depth - depth) < depth_tolerance) found.push_back(p);
  }
  return found;
}

using PhotoGeometry = SceneTest;

TEST_F(PhotoGeometry, BothLayoutsPlaceEverythingWhereTheDesignSays) {
  struct Layout {
    const char* name;
    int variant;          // even variants are drawn card left, odd ones card right
    double picture_x, card_x, cube_x;
    double first_axis_x;  // the outer cube's axis: (-1, 1, -sin t) card left, (1, 1, sin t) card right
  };
  constexpr float t = 2.7f;   // photo clock seconds at the frame checked
  constexpr float dt = 0.02f;
  for (const Layout& layout : {Layout{"card left", 0, -0.2, -1.5, -0.95, -1.0},
                               Layout{"card right", 1, -0.9, 0.5, 0.95, 1.0}}) {
    SCOPED_TRACE(layout.name);
    photo_visits = layout.variant;
    photo_scene_init();
    photo_icon_texture = 0;  // no icon grid: it would only hide what is looked at here
    beat_pending = 0;
    photo_clock = t - dt;
    frame_clear();
    const std::vector<FeedbackPolygon> polygons = capture_polygons([] { photo_scene_render(dt); });
    ASSERT_EQ(photo_clock, t);
    Matrix projection{};
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());

    // The picture and its shadow bob 0.1 at 5 rad/s and stand back 1.5 less the kick, which has grown
    // 0.3/s for one frame; the shadow 0.02 right of and 0.02 below the picture.
    const double kick = 0.3 * dt;
    const double bob = 0.1 * std::sin(5.0 * t);
    const double picture_z = -1.5 - kick;
    const double picture_depth = to_window(projection, identity(), 0, 0, picture_z).depth;
    const auto white = with_colour(polygons, 1, 1, 1, 1);
    const auto shadow_and_cubes = with_colour(polygons, 0, 0, 0, 0.5f);
    expect_box(window_box(at_depth(white, picture_depth)),
               rectangle_box(projection, layout.picture_x, bob - 0.5, picture_z, 1, 1), "picture");
    expect_box(window_box(at_depth(shadow_and_cubes, picture_depth)),
               rectangle_box(projection, layout.picture_x + 0.02, bob - 0.52, picture_z, 1, 1), "shadow");

    // The panel, 1 by 2 from y = -1 at depth 2, and the side card 0.12 below its lower edge.
    const double panel_depth = to_window(projection, identity(), 0, 0, -2).depth;
    const auto panel = with_colour(polygons, photo_tint[0] - 0.2f, photo_tint[1] - 0.2f, photo_tint[2] - 0.2f, 0.6f);
    ASSERT_FALSE(panel.empty());
    expect_box(window_box(panel), rectangle_box(projection, layout.card_x, -1, -2, 1, 2), "panel");
    expect_box(window_box(at_depth(white, panel_depth)), rectangle_box(projection, layout.card_x, -1.12, -2, 1, 1),
               "side card");

    // The cubes at (cube x, 0.1, -2), half sizes 0.2, 0.22, 0.19, each turned inside the one before:
    // 150, 100 and 150 degrees a second about axes that wobble with sin t and cos t.
    const double sin_t = static_cast<float>(std::sin(static_cast<double>(t)));
    const double cos_t = static_cast<float>(std::cos(static_cast<double>(t)));
    const Matrix outer = multiply(translation(layout.cube_x, 0.1, -2),
                                  rotation(150.0 * t, layout.first_axis_x, 1, layout.first_axis_x * sin_t));
    const Matrix middle = multiply(outer, rotation(100.0 * t, 1, 1, cos_t));
    const Matrix inner = multiply(middle, rotation(150.0 * t, -1, -1, sin_t));
    // The driver may send each face as triangles, the same number per cube: every corner it sends
    // must be one of its cube's eight, and all eight must be sent.
    std::vector<FeedbackPolygon> cube_polygons;
    for (const FeedbackPolygon& p : shadow_and_cubes) {
      if (std::abs(p[0].depth - picture_depth) >= depth_tolerance) cube_polygons.push_back(p);
    }
    ASSERT_FALSE(cube_polygons.empty());
    ASSERT_EQ(cube_polygons.size() % 3, 0u);
    const std::size_t per_cube = cube_polygons.size() / 3;
    int cube = 0;
    for (const auto& [modelview, half] : {std::pair{outer, 0.2}, {middle, 0.22}, {inner, 0.19}}) {
      SCOPED_TRACE("cube " + std::to_string(cube));
      std::vector<WindowPoint> corners;
      for (double x : {-half, half}) {
        for (double y : {-half, half}) {
          for (double z : {-half, half}) corners.push_back(to_window(projection, modelview, x, y, z));
        }
      }
      std::vector<bool> sent(corners.size(), false);
      for (std::size_t i = cube * per_cube; i < (cube + 1) * per_cube; ++i) {
        for (const FeedbackVertex& v : cube_polygons[i]) {
          bool known = false;
          for (std::size_t c = 0; c < corners.size(); ++c) {
            if (std::abs(v.x - corners[c].x) < pixel_tolerance && std::abs(v.y - corners[c].y) < pixel_tolerance &&
                std::abs(v.depth - corners[c].depth) < depth_tolerance) {
              known = sent[c] = true;
            }
          }
          EXPECT_TRUE(known) << "a corner at " << v.x << ", " << v.y << " that the reference does not have";
        }
      }
      for (std::size_t c = 0; c < corners.size(); ++c) EXPECT_TRUE(sent[c]) << "corner " << c << " missing";
      ++cube;
    }
  }
}

}  // namespace
