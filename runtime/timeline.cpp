#include "timeline.h"

#include "display/display.h"

Timeline timeline;

void timeline_reset() {
  // elapsed is left alone on purpose: nothing ticks before timeline_start, so it is still 0 then.
  timeline.count = 0;
  timeline.current = 0;
}

void timeline_add(SceneInit init, SceneRender render, SceneDeinit deinit, float duration) {
  // A full table drops the entry rather than writing past the end.
  if (timeline.count >= timeline_capacity) return;
  timeline.entries[timeline.count] = SceneEntry{duration, init, render, deinit};
  timeline.count++;
}

static void timeline_enter(uint32_t index) {
  // Entry 0 is never deinitialised: at program start current is 0 before anything has run.
  const SceneEntry& old = timeline.entries[timeline.current];
  if (timeline.current != 0 && old.deinit) old.deinit();
  timeline.current = index;
  const SceneEntry& next = timeline.entries[timeline.current];
  if (next.init) next.init();
}

void timeline_start(uint32_t index) {
  // An index past the programme would make a later tick call a null render; ignore it.
  if (index >= timeline.count) return;
  timeline_enter(index);
}

void timeline_tick(float dt) {
  if (timeline.count == 0) return;
  timeline.elapsed += dt;
  // At most one advance per tick, and the overshoot is dropped: no entry is ever skipped.
  if (timeline.current + 1 < timeline.count &&
      !(timeline.elapsed < timeline.entries[timeline.current].duration)) {
    timeline_enter(timeline.current + 1);
    timeline.elapsed = 0.0f;
  }
  frame_clear();
  timeline.entries[timeline.current].render(dt);
  frame_present();
}
