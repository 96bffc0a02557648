// The show in a browser page. main draws the play screen and returns; the page calls web_show_start
// on the viewer's click or key, and each animation frame then runs one tick, handed the time since the
// last frame began. When the end entry has run, or the viewer ends it, the page is told and goes back
// to its play screen. web_show_still draws one frame of the programme on a fixed clock instead.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/beat.h"
#include "audio/module_render.h"
#include "audio/music.h"
#include "audio/web_music.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/web_display.h"
#include "runtime/programme.h"
#include "runtime/timeline.h"
#include "tools/capture/capture_run.h"

#include <GL/gl.h>
#include <emscripten/emscripten.h>

#include <cmath>
#include <vector>

// The play screen: the title badge as a card over deep sea blue.
constexpr float title_background[4] = {0.05f, 0.16f, 0.36f, 1.0f};
constexpr float title_fovy = 50.0f;     // degrees
constexpr float title_card_z = -1.6f;   // OpenGL units: the unit card fills most of the height
constexpr int still_fps = 60;           // the fixed clock of web_show_still, as halcyra-capture's default

static double last_tick_start = -1.0;  // seconds on display_time(); negative before the first tick

static void web_show_title() {
  display_open();
  if (!display_is_open()) return;
  glClearColor(title_background[0], title_background[1], title_background[2], title_background[3]);
  frame_clear();
  set_perspective(title_fovy);
  glLoadIdentity();
  const std::uint32_t badge = texture_from_embedded(picture_00, picture_00_len);
  draw_textured_quad(badge, -0.5f, -0.5f, title_card_z, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  glDeleteTextures(1, &badge);
  display_close();
}

static void web_show_end() {
  emscripten_cancel_main_loop();
  // After the end entry both are done already; after Esc they are not.
  music_stop();
  display_close();
  EM_ASM({ if (globalThis.halcyra && globalThis.halcyra.ended) globalThis.halcyra.ended(); });
}

static void web_show_frame() {
  if (display_esc_down() || !display_is_open()) {
    web_show_end();
    return;
  }
  const double tick_start = display_time();
  const double frame_time = last_tick_start < 0.0 ? 0.0 : tick_start - last_tick_start;
  last_tick_start = tick_start;
  web_music_deliver();
  timeline_tick(static_cast<float>(frame_time));
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_show_start() {
  last_tick_start = -1.0;
  timeline_reset();
  show_programme_register();
  timeline_start(0);
  // One tick per animation frame; the browser paces it to the screen.
  emscripten_set_main_loop(web_show_frame, 0, false);
}

// Seconds from the music's start at which each beat-marked row begins, up to `until`.
static std::vector<double> web_still_marks(double until_seconds) {
  struct Collect {
    std::vector<double> marks;
    long chunk_start = 0;
  } collect;
  ModuleRender render;
  if (!module_render_open(render, soundtrack, soundtrack_len)) return {};
  constexpr std::size_t chunk_frames = 4096;
  std::vector<std::int16_t> scratch(chunk_frames * 2);
  const long total = std::lround(until_seconds * music_rate);
  while (collect.chunk_start < total) {
    module_render_read(render, scratch.data(), chunk_frames, [](void* user, const RenderMark& mark) {
      auto* c = static_cast<Collect*>(user);
      const double seconds = static_cast<double>(c->chunk_start + static_cast<long>(mark.frame)) / music_rate;
      if (c->marks.empty() || c->marks.back() != seconds) c->marks.push_back(seconds);
    }, &collect);
    collect.chunk_start += static_cast<long>(chunk_frames);
  }
  module_render_close(render);
  return collect.marks;
}

// Draws the frame shown at programme time `seconds` on a fixed 60 Hz clock, the beats placed as
// halcyra-capture places them, and leaves it in the canvas for the page to read in the same task.
// Returns 0 when the show ends before then. A page runs this once: the scenes keep their state.
extern "C" EMSCRIPTEN_KEEPALIVE int web_show_still(double seconds) {
  const long wanted = static_cast<long>(std::floor(seconds * still_fps + 1e-9));
  const std::vector<double> marks = web_still_marks(seconds + 1.0);
  bool got = false;
  web_display_hide_frames(wanted > 0);
  capture_run(still_fps, marks, [&](long frame) {
    if (frame + 1 == wanted) web_display_hide_frames(false);
    if (frame < wanted) return true;
    got = true;
    return false;
  });
  return got ? 1 : 0;
}

int main() {
  web_show_title();
  return 0;
}
