// The display layer on a real context (Mesa under Xvfb): the fixed state, the projection, what a clear
// touches, letterboxing, and that every call is harmless once the display is closed.
#include "display/display.h"
#include "display/display_shared.h"
#include "display/gl.h"
#include "support/process.h"
#include "support/x11_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Drives the display layer through its public calls and judges it by what OpenGL then reports,
// reading state with glGet and single pixels with glReadPixels. The OpenDisplay tests share one
// context, opened once for the suite, so state set in one test is still there in the next. The
// other suites need the display closed when they start and open it themselves. The table of
// letterbox sizes needs no context.
class OpenDisplay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_open(); }
  static void TearDownTestSuite() { display_close(); }
  // The suite's opening is not checked where it happens, so a failed one shows up here; a fatal
  // failure in SetUp skips the test body, and no GL call runs without a context.
  void SetUp() override { ASSERT_TRUE(display_is_open()) << "needs an X display; ./scripts/test provides one"; }
};

TEST_F(OpenDisplay, FixedStateAndFullPictureViewport) {
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));  // the warm-up's draws without depth leave it on if not undone
  GLint value = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
  EXPECT_EQ(value, GL_MODULATE);
  glGetIntegerv(GL_SHADE_MODEL, &value);
  EXPECT_EQ(value, GL_SMOOTH);
  glGetIntegerv(GL_BLEND_SRC, &value);
  EXPECT_EQ(value, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, &value);
  EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &value);
  EXPECT_EQ(value, GL_NICEST);
  GLint bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &bits);
  EXPECT_GE(bits, 8);
  glGetIntegerv(GL_DEPTH_BITS, &bits);
  EXPECT_GE(bits, 24);

  GLint viewport[4];
  set_perspective(45.0f);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 1280);
  EXPECT_EQ(viewport[3], 720);
}

TEST_F(OpenDisplay, PerspectiveIsTheFrustumAndLeavesModelviewCurrentAndUntouched) {
  for (float fovy : {45.0f, 50.0f, 90.0f}) {
    SCOPED_TRACE(fovy);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A matrix other than identity, so that a stray glLoadIdentity on modelview would show.
    glTranslatef(1.0f, 2.0f, 3.0f);
    glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    GLfloat modelview_before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview_before);
    glMatrixMode(GL_TEXTURE);  // the call must leave modelview current whatever it found

    set_perspective(fovy);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat modelview_after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview_after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview_after[i], modelview_before[i]) << i;

    // fovy is the full vertical angle in degrees, so pi/360 gives half of it in radians. For 45:
    // tan(22.5°) * 0.1 = 0.0414, and right = 0.0414 * 16/9 = 0.0736.
    const float ymax = static_cast<float>(std::tan(fovy * M_PI / 360.0) * 0.1f);
    const double right = ymax * 1.7777778f, top = ymax, near = 0.1f, far = 100.0;
    // OpenGL stores matrices by column, so each line here is one column: the -1 sits at index 11
    // and the depth offset at index 14, here -20 / 99.9 = -0.2002.
    const double expected[16] = {near / right, 0, 0, 0,
                                 0, near / top, 0, 0,
                                 0, 0, -(far + near) / (far - near), -1,
                                 0, 0, -2 * far * near / (far - near), 0};
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // The relative part follows each entry's size; the fixed 1e-7 gives the zero entries some room
    // too.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(projection[i], expected[i], 1e-5 * std::fabs(expected[i]) + 1e-7) << i;
  }
  // Modelview is current after the loop's last call, so this clears the test's translation and
  // rotation from the shared context.
  glLoadIdentity();
  // tan 45° is exactly 1: the 90° frustum's top is the near plane itself.
  set_perspective(90.0f);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_NEAR(projection[5], 1.0, 1e-6);
}

// The stencil goes with the depth (they share each word; clearing one alone is dear on a CPU renderer).
TEST_F(OpenDisplay, ClearPaintsColourDepthAndStencil) {
  // Buffers first filled with other values, so that each check can only pass if the clear reached it.
  glClearStencil(0x00);
  glClearDepth(0.5);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Differs from the 0 just written, and frame_clear must pick it up from the current GL state, as
  // it must the depth and colour below.
  glClearStencil(0x5A);
  glClearDepth(1.0);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  frame_clear();
  GLubyte stencil = 0, rgba[4] = {};
  GLfloat depth = 0.0f;
  // The centre of the 1280x720 picture, read before any present, since a swap may leave the back
  // buffer undefined.
  glReadPixels(640, 360, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glReadPixels(640, 360, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(stencil, 0x5A);
  EXPECT_EQ(rgba[0], 0);
  EXPECT_EQ(rgba[1], 255);
  EXPECT_EQ(depth, 1.0f);
  // The context outlives this test, so the clear values go back to zero for the next one.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearStencil(0x00);
}

TEST_F(OpenDisplay, EscReadsUpWithoutAPress) {
  frame_present();
  EXPECT_EQ(display_esc_down(), 0);
  EXPECT_TRUE(display_is_open());
  EXPECT_GT(display_time(), 0.0);
}

TEST(ClosedDisplay, EveryCallIsHarmlessAndReportsNoWindow) {
  // Before opening, after closing, and closing twice: the end entry closes mid-tick, atexit closes again.
  for (int round = 0; round < 2; ++round) {
    frame_clear();
    frame_present();
    set_perspective(45.0f);
    EXPECT_EQ(display_is_open(), 0);
    EXPECT_EQ(display_esc_down(), 0);
    EXPECT_EQ(display_time(), 0.0);
    // Compared as a difference, because suites run earlier in the process may have opened contexts
    // of their own.
    const int contexts = display_context_count();
    display_open();
    ASSERT_TRUE(display_is_open());
    EXPECT_EQ(display_context_count(), contexts + 1) << "each open is a new context, whose names start afresh";
    display_close();
    display_close();
  }
}

TEST(Letterbox, KeepsTheWholeSixteenByNinePictureCentred) {
  struct Case {
    int fb_width, fb_height;
    ViewRect expected;
  };
  // 1280x1024 fits by width: 1280 * 9/16 = 720 high, leaving (1024 - 720) / 2 = 152 below.
  // 2560x1080 fits by height: 1920 wide, 320 at the left. 1366x768 is a fraction of a pixel off
  // 16:9 and gets no bars. An empty framebuffer gives an empty picture.
  const Case cases[] = {
      {1280, 720, {0, 0, 1280, 720}},    {1280, 1024, {0, 152, 1280, 720}}, {1920, 1200, {0, 60, 1920, 1080}},
      {2560, 1080, {320, 0, 1920, 1080}}, {2560, 1440, {0, 0, 2560, 1440}},  {1366, 768, {0, 0, 1366, 768}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fb_width) + "x" + std::to_string(c.fb_height));
    const ViewRect r = display_letterbox(c.fb_width, c.fb_height);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(Letterbox, BarsStayBlackOnALargerScreen) {
  XvfbServer server = xvfb_start(1280, 1024);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";
  // Must be set before display_open, which is to connect to this larger screen.
  const EnvSetting on_server("DISPLAY", server.display.c_str());
  display_open();
  ASSERT_TRUE(display_is_open());
  const ViewRect picture = display_viewport();
  EXPECT_EQ(picture.y, 152);
  EXPECT_EQ(picture.height, 720);

  // Red, so a bar filled with the scene's colour would read 255 instead of 0.
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  set_perspective(45.0f);
  frame_clear();
  GLubyte bar[4] = {}, middle[4] = {}, top_bar[4] = {};
  // Rows count from the bottom: the picture covers 152 to 871, so 20 lies in the lower bar, 512 in
  // the picture and 1010 in the upper bar.
  glReadPixels(640, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bar);
  glReadPixels(640, 512, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
  glReadPixels(640, 1010, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top_bar);
  EXPECT_EQ(bar[0], 0);
  EXPECT_EQ(top_bar[0], 0);
  EXPECT_EQ(middle[0], 255);
  // The scene's clear colour survives the bars' black.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 1.0f);
  display_close();
}

}  // namespace
