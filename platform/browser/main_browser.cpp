// The show in a browser page. main draws the play screen and returns; the page calls web_show_start
// on the viewer's click or key, and each animation frame then runs one tick, handed the time since the
// last frame began. The programme's clock is held (the frame drawn, ticks with no time) until the
// music is heard where the programme is: at the start, as the desktop player waits for row 0, and
// after the page was hidden, when both stopped. When the end entry has run, or the viewer ends it,
// the page is told and goes back to its play screen.
#include "assets/embedded.h"
#include "assets/texture.h"
#include "audio/music.h"
#include "display/display.h"
#include "display/draw.h"
#include "display/gl.h"
#include "display_browser.h"
#include "main_browser.h"
#include "music_browser.h"
#include "programme.h"
#include "timeline.h"

#include <emscripten/emscripten.h>

// The play screen: the title badge as a card over deep sea blue.
constexpr float title_background[4] = {0.05f, 0.16f, 0.36f, 1.0f};
constexpr float title_fovy = 50.0f;     // degrees
constexpr float title_card_z = -1.6f;   // OpenGL units: the unit card fills most of the height

static struct {
  double last_tick_start;  // seconds on display_time(); negative before the first tick of a run
  double clock;            // seconds of programme time: the sum of the frame times ticked
  bool held;               // the clock waits for the music to be heard at hold_at
  double hold_at;          // programme seconds
  double held_since;       // seconds on display_time(); negative until the first held frame
  bool paused;             // the page is hidden: no time passes, the music is suspended
} web_show = {-1.0, 0.0, false, 0.0, -1.0, false};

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

static void web_show_hold(double at) {
  web_show.held = true;
  web_show.hold_at = at;
  web_show.held_since = -1.0;
}

// The frame time a held frame ticks: none until the music heard has reached the programme (less
// music_picture_lead), then what it has run past it. Without music, or after music_start_wait, the
// clock goes on from where it is.
static double web_show_held_time(double tick_start) {
  if (web_show.held_since < 0.0) web_show.held_since = tick_start;
  double heard = 0.0;
  const bool known = web_music_heard_position(heard);
  if (!web_music_playing() || tick_start - web_show.held_since >= music_start_wait) {
    web_show.held = false;
    return 0.0;
  }
  if (!known || heard + music_picture_lead < web_show.hold_at) return 0.0;
  web_show.held = false;
  return heard + music_picture_lead - web_show.hold_at;
}

static void web_show_frame() {
  if (display_esc_down() || !display_is_open()) {
    web_show_end();
    return;
  }
  const double tick_start = display_time();
  double frame_time = web_show.last_tick_start < 0.0 ? 0.0 : tick_start - web_show.last_tick_start;
  web_show.last_tick_start = tick_start;
  if (web_show.paused) frame_time = 0.0;
  else if (web_show.held) frame_time = web_show_held_time(tick_start);
  web_show.clock += frame_time;
  web_music_deliver();
  timeline_tick(static_cast<float>(frame_time));
}

// The page was hidden with the show running where fullscreen was refused: browsers stop animation
// frames there, so the music stops with the picture rather than running on without it.
extern "C" EMSCRIPTEN_KEEPALIVE void web_show_pause() {
  if (web_show.paused) return;
  web_show.paused = true;
  web_music_pause();
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_show_resume() {
  if (!web_show.paused) return;
  web_show.paused = false;
  web_music_resume();
  // The time hidden is no frame time; the music, suspended a little after the last frame, says when
  // the programme goes on.
  web_show.last_tick_start = -1.0;
  web_show_hold(web_show.clock);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_show_start() {
  web_show.last_tick_start = -1.0;
  web_show.clock = 0.0;
  web_show.paused = false;
  programme_start();
  web_show_hold(0.0);
  // One tick per animation frame; the browser paces it to the screen.
  emscripten_set_main_loop(web_show_frame, 0, false);
}

double web_show_clock() {
  return web_show.clock;
}

bool web_show_holding() {
  return web_show.held && !web_show.paused;
}

int main() {
  web_show_title();
  return 0;
}
