// The test page's hooks: one frame of the programme at a given time, on the fixed clock halcyra-capture
// uses, for the browser tests to compare with the capture's; a line on stderr, as a show that fails
// would write; and which entry is playing, for frame rates by scene kind. Built only into the page the
// tests load.
#include "assets/embedded.h"
#include "audio/module_render.h"
#include "display/display_browser.h"
#include "runtime/fixed_clock.h"
#include "runtime/programme.h"
#include "runtime/timeline.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <vector>

constexpr int still_fps = 60;  // frames per second of programme time, as halcyra-capture's default

// Draws the frame shown at programme time `seconds` on a fixed 60 Hz clock, the beats placed as
// halcyra-capture places them, and leaves it in the canvas for the page to read in the same task.
// Returns 0 when the show ends before then. A page runs this once: the scenes keep their state.
extern "C" EMSCRIPTEN_KEEPALIVE int web_show_still(double seconds) {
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
extern "C" EMSCRIPTEN_KEEPALIVE unsigned web_show_entry() {
  return timeline.current;
}

// Once the show has started: halcyra.entryKinds[i] is the scene kind entry i plays.
extern "C" EMSCRIPTEN_KEEPALIVE void web_test_name_entries() {
  for (unsigned i = 0; i < timeline.count; ++i) {
    EM_ASM({ (globalThis.halcyra.entryKinds = globalThis.halcyra.entryKinds || [])[$0] = UTF8ToString($1); }, i,
           programme_entry_kind(i));
  }
}
