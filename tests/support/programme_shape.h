// The programme's shape, written once for the tests: each entry's scene kind, nominal start and
// callbacks in playing order, and the show's running time (the end entry's start: it is never left).
#pragma once
#include "entries.h"
#include "scenes/scenes.h"
#include "timeline.h"

// One row of the table below. The three callbacks are plain function pointers, so a test can
// compare them directly with those of the entry at the same position. Several rows may share a
// kind and its callbacks and differ only in start.
struct ProgrammeEntryShape {
  const char* kind;
  double start;  // seconds: the sum of the durations before it
  SceneInit init;
  SceneRender render;
  SceneDeinit deinit;
};

// Pastes the scene's name onto the three callback suffixes, so photo_scene gives photo_scene_init,
// photo_scene_render and photo_scene_deinit. It expands to the five initialisers in field order,
// without braces, which each row supplies.
#define PROGRAMME_SHAPE_KIND(name, start, scene) name, start, scene##_init, scene##_render, scene##_deinit
// Starts are running sums, so a changed duration moves every later row. The first photo_scene runs
// from 13.13 to 18.69, which is 5.56 s, and the flag_transition after it lasts 1.00 s, so the next
// photo_scene starts at 19.69. Rows must stay in playing order.
inline constexpr ProgrammeEntryShape programme_shape[] = {
    {"boot", 0.0, boot_scene_init, boot_scene_render, boot_scene_deinit},
    {PROGRAMME_SHAPE_KIND("card_flyin_a", 0.01, card_flyin_a)},
    {PROGRAMME_SHAPE_KIND("card_flyin_b", 6.57, card_flyin_b)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 13.13, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 18.69, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 19.69, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 25.25, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 26.25, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 31.81, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 32.81, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 38.37, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 39.37, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 44.93, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 45.93, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 51.49, flag_transition)},
    {PROGRAMME_SHAPE_KIND("ring_scene_b", 52.49, ring_scene_b)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 58.05, flag_transition)},
    {PROGRAMME_SHAPE_KIND("ring_scene_a", 59.05, ring_scene_a)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 64.61, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 65.61, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 71.17, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 72.17, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 77.73, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 78.73, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 84.29, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 85.29, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 90.85, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 91.85, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 97.41, flag_transition)},
    {PROGRAMME_SHAPE_KIND("photo_scene", 98.41, photo_scene)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 103.97, flag_transition)},
    {PROGRAMME_SHAPE_KIND("card_flyin_c", 104.97, card_flyin_c)},
    {PROGRAMME_SHAPE_KIND("flag_transition", 111.53, flag_transition)},
    {PROGRAMME_SHAPE_KIND("fade_scene", 112.53, fade_scene)},
    {"end", 114.53, end_scene_init, end_scene_render, end_scene_deinit},
};
#undef PROGRAMME_SHAPE_KIND
// Follows the table by itself when rows are added or removed; 35 as it stands.
inline constexpr unsigned programme_shape_count = sizeof programme_shape / sizeof programme_shape[0];
// Reads the start of the last row, 114.53 s here, so the end entry has to remain last: a row
// placed after it would change the running time to that row's start.
inline constexpr double programme_shape_seconds = programme_shape[programme_shape_count - 1].start;
