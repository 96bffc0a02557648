// The show's entry: start the programme, then hand each tick the measured duration of the last.
#include "console_stop.h"
#include "display/display.h"
#include "priority.h"
#include "programme.h"
#include "timeline.h"

int main() {
  console_stop_watch();
  raise_priority();
  programme_start();

  double frame_time = 0.0;  // seconds; the first tick gets exactly 0
  for (;;) {
    if (display_esc_down()) break;
    if (!display_is_open()) break;
    const double tick_start = display_time();
    timeline_tick(static_cast<float>(frame_time));
    frame_time = display_time() - tick_start;
  }
  return 0;
}
