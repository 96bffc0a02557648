/*
 * Merges the ascending beat marks into a loop of fixed-step timeline ticks, handing each drawn
 * frame to the callback.
 */
#include "fixed_clock.h"

#include "audio/music.h"
#include "display/display.h"
#include "programme.h"
#include "timeline.h"

long fixed_clock_run(int fps, const std::vector<double>& marks, const FixedClockFrame& on_frame,
                     const volatile int* stop) {
  programme_start();
  const float dt = 1.0f / static_cast<float>(fps);
  std::size_t next_mark = 0;
  long frame = 0;
  while (display_is_open() && !(stop && *stop)) {
    const double span_end = static_cast<double>(frame + 1) / fps;
    bool beat = false;
    // A mark on the boundary waits: at 60 fps, 0.5 s falls to frame 30, not 29.
    while (next_mark < marks.size() && marks[next_mark] < span_end) {
      beat = true;
      ++next_mark;
    }
    if (beat) on_music_sync();
    timeline_tick(frame == 0 ? 0.0f : dt);
    // The tick that runs the end entry closes the display before it draws: no frame.
    if (!display_is_open()) break;
    const bool go_on = on_frame(frame);
    // Counted before the break, so the frame on_frame stops at is included.
    ++frame;
    if (!go_on) break;
  }
  return frame;
}
