// The scene sequencer: a fixed table of timed entries played forward once, driven by frame time.
#pragma once
#include <cstdint>

using SceneInit = void (*)();
using SceneRender = void (*)(float dt);  // dt: the previous tick's duration, seconds
using SceneDeinit = void (*)();

struct SceneEntry {
  float duration;      // seconds of accumulated frame time before the entry is left
  SceneInit init;      // may be null
  SceneRender render;  // must be present
  SceneDeinit deinit;  // may be null; never run for entry 0 nor for the last entry
};

constexpr uint32_t timeline_capacity = 64;

struct Timeline {
  SceneEntry entries[timeline_capacity];
  uint32_t count;
  uint32_t current;
  float elapsed;  // seconds of frame time the current entry has accumulated
};

extern Timeline timeline;  // main thread only

void timeline_reset();
void timeline_add(SceneInit init, SceneRender render, SceneDeinit deinit, float duration);
void timeline_start(uint32_t index);
void timeline_tick(float dt);
