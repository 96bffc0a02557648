// The show programme: one table of its entries in playing order, each a scene kind and a duration.
// Registration walks it into the timeline, and whatever asks about the programme (its kinds, its
// nominal times) reads the same table. Main thread.
#pragma once
#include "timeline.h"

// A scene kind's name (for the figures benchmarks and the test page print) and its callbacks.
struct SceneKind {
  const char* name;
  SceneInit init;
  SceneRender render;
  SceneDeinit deinit;
};

struct ProgrammeEntry {
  const SceneKind* kind;
  float duration;  // seconds of frame time before the entry is left
};

// The show from its boot entry, as a process starts it: the timeline emptied (its elapsed time
// too), the beat lowered, every entry registered and entry 0 started, which opens the display and
// starts the music. The one start of the desktop's loop, the page's and the fixed clock's.
void programme_start();

// Appends the table's entries to the timeline, in playing order.
void show_programme_register();

unsigned programme_entry_count();
// The scene kind entry `index` plays ("photo_scene", "boot", ...); "" past the table's end.
const char* programme_entry_kind(unsigned index);
// Seconds of frame time before entry `index` starts, the overshoot each advance drops left out: the
// sum of the durations before it.
double programme_nominal_start(unsigned index);
// The programme's nominal running time: the end entry's nominal start, since it is never left.
double programme_nominal_seconds();
