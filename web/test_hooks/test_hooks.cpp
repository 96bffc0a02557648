// The test page's hooks: what the browser tests call and read, built only into the page they load
// (HALCYRA_WEB_TEST_HOOKS), so the release page carries none of it. They only watch: the show, its
// music and its frame loop are the release page's, compiled once for both pages. Every export is named
// web_test_*; the page's halcyra.beats and halcyra.entryKinds are filled from here
// (web/test_hooks/test_hooks.js).
#include "assets/embedded.h"
#include "audio/module_render.h"
#include "audio/music.h"
#include "display_browser.h"
#include "fixed_clock.h"
#include "main_browser.h"
#include "music_browser.h"
#include "programme.h"
#include "timeline.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <vector>

constexpr int still_fps = 60;  // frames per second of programme time, as halcyra-capture's default

extern "C" {
// In test_hooks.js.
void web_test_hooks_install();
void web_test_record_beat(int order, int row, double offset, double due, double heard, double clock,
                          double position, double slip);
void web_test_name_entry(unsigned index, const char* kind);
}

static struct {
  double clock_before;  // programme seconds when the tick under way began
  bool based;           // base was taken
  double base;          // seconds of the page's clock less AudioContext seconds heard, when the
                        // programme last waited for the music: how far the output has slipped behind
                        // the page's clock since is each beat's slip
} web_test = {0.0, false, 0.0};

// Each beat raised, with where the programme was: clock, seconds of programme time; position,
// seconds into the programme's table (the current entry's nominal start and its elapsed time, this
// tick's frame time included); slip, seconds the output has fallen behind the page's clock since the
// programme last waited for the music (the output stalling on a loaded machine).
static void web_test_beat_raised(const WebMusicBeat& beat) {
  const double now = emscripten_get_now() / 1000.0;
  if (!web_test.based) {
    web_test.base = now - beat.heard;
    web_test.based = true;
  }
  const double clock = web_show_clock();
  const double position = programme_nominal_start(timeline.current) + static_cast<double>(timeline.elapsed) +
                          (clock - web_test.clock_before);
  web_test_record_beat(beat.order, beat.row, beat.offset, beat.due, beat.heard, clock, position,
                       now - beat.heard - web_test.base);
}

// The page's frame loop calls this before each tick (test_hooks.js). While the programme waits for
// the music, each tick's look at what is heard is the base the beats' slip is counted from.
extern "C" EMSCRIPTEN_KEEPALIVE void web_test_before_tick() {
  web_test.clock_before = web_show_clock();
  if (web_test.based && !web_show_holding()) return;
  const double heard = web_music_heard_time();
  if (heard < 0.0) return;
  web_test.base = emscripten_get_now() / 1000.0 - heard;
  web_test.based = true;
}

// As the page's wasm starts, before main.
__attribute__((constructor)) static void web_test_install() {
  web_music_watch_beats(web_test_beat_raised);
  web_test_hooks_install();
}

// Draws the frame shown at programme time `seconds` on a fixed 60 Hz clock, the beats placed as
// halcyra-capture places them, and leaves it in the canvas for the page to read in the same task.
// Returns 0 when the show ends before then. A page runs this once: the scenes keep their state.
extern "C" EMSCRIPTEN_KEEPALIVE int web_test_show_still(double seconds) {
  const long wanted = static_cast<long>(std::floor(seconds * still_fps + 1e-9));
  ModuleRender render;
  if (!module_render_open(render, soundtrack, soundtrack_len)) return 0;
  const std::vector<double> marks = module_render_mark_times(render, seconds + 1.0);
  module_render_close(render);
  bool got = false;
  web_display_hide_frames(wanted > 0);
  fixed_clock_run(still_fps, marks, [&](long frame) {
    if (frame + 1 == wanted) web_display_hide_frames(false);
    if (frame < wanted) return true;
    got = true;
    return false;
  });
  return got ? 1 : 0;
}

// What the show writes to stderr must reach the page's console, where the tests look for errors.
extern "C" EMSCRIPTEN_KEEPALIVE void web_test_write_stderr() {
  std::fputs("halcyra: test line on stderr\n", stderr);
}

// The programme entry the last tick drew.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned web_test_entry() {
  return timeline.current;
}

// halcyra.entryKinds[i]: the scene kind entry i plays.
extern "C" EMSCRIPTEN_KEEPALIVE void web_test_name_entries() {
  for (unsigned i = 0; i < programme_entry_count(); ++i) web_test_name_entry(i, programme_entry_kind(i));
}

// Seconds the programme runs ahead of the music heard (the start hold's lead).
extern "C" EMSCRIPTEN_KEEPALIVE double web_test_picture_lead() {
  return music_picture_lead;
}

// AudioContext seconds at which the music's frame 0 plays; negative before the first chunk.
extern "C" EMSCRIPTEN_KEEPALIVE double web_test_music_start_time() {
  return web_music_start_time();
}

// Frames of silence the music's player has played for want of a chunk, since its first.
extern "C" EMSCRIPTEN_KEEPALIVE double web_test_music_dropouts() {
  return web_music_dropout_frames();
}
