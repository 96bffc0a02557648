// The show in a browser page. main draws the play screen and returns; the page calls web_show_start
// on the viewer's click or key, and each animation frame then runs one tick, handed the time since the
// last frame began. When the end entry has run, or the viewer ends it, the page is told and goes back
// to its play screen.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/music.h"
#include "audio/music_browser.h"
#include "display/display.h"
#include "display/display_browser.h"
#include "display/draw.h"
#include "display/gl.h"
#include "runtime/programme.h"
#include "runtime/timeline.h"

#include <emscripten/emscripten.h>

// The play screen: the title badge as a card over deep sea blue.
constexpr float title_background[4] = {0.05f, 0.16f, 0.36f, 1.0f};
constexpr float title_fovy = 50.0f;     // degrees
constexpr float title_card_z = -1.6f;   // OpenGL units: the unit card fills most of the height

static struct {
  double last_tick_start;  // seconds on display_time(); negative before the first tick of a run
  double clock;            // seconds of programme time: the sum of the frame times ticked
} web_show = {-1.0, 0.0};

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

// Seconds into the programme's table: the current entry's nominal start and its elapsed time.
static double web_show_position() {
  double position = timeline.elapsed;
  for (std::uint32_t i = 0; i < timeline.current && i < timeline.count; ++i) position += timeline.entries[i].duration;
  return position;
}

static void web_show_frame() {
  if (display_esc_down() || !display_is_open()) {
    web_show_end();
    return;
  }
  const double tick_start = display_time();
  const double frame_time = web_show.last_tick_start < 0.0 ? 0.0 : tick_start - web_show.last_tick_start;
  web_show.last_tick_start = tick_start;
  web_show.clock += frame_time;
  web_music_deliver(web_show.clock, web_show_position() + frame_time);
  timeline_tick(static_cast<float>(frame_time));
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_show_start() {
  web_show.last_tick_start = -1.0;
  web_show.clock = 0.0;
  timeline_reset();
  show_programme_register();
  timeline_start(0);
  // One tick per animation frame; the browser paces it to the screen.
  emscripten_set_main_loop(web_show_frame, 0, false);
}

int main() {
  web_show_title();
  return 0;
}
