#include "programme.h"

#include "audio/beat.h"
#include "entries.h"
#include "scenes/scenes.h"

// A new scene kind is one line here and its entries in the table below.
static constexpr SceneKind boot_kind = {"boot", boot_scene_init, boot_scene_render, boot_scene_deinit};
static constexpr SceneKind card_flyin_a_kind = {"card_flyin_a", card_flyin_a_init, card_flyin_a_render,
                                                card_flyin_a_deinit};
static constexpr SceneKind card_flyin_b_kind = {"card_flyin_b", card_flyin_b_init, card_flyin_b_render,
                                                card_flyin_b_deinit};
static constexpr SceneKind card_flyin_c_kind = {"card_flyin_c", card_flyin_c_init, card_flyin_c_render,
                                                card_flyin_c_deinit};
static constexpr SceneKind photo_kind = {"photo_scene", photo_scene_init, photo_scene_render, photo_scene_deinit};
static constexpr SceneKind transition_kind = {"flag_transition", flag_transition_init, flag_transition_render,
                                              flag_transition_deinit};
static constexpr SceneKind ring_a_kind = {"ring_scene_a", ring_scene_a_init, ring_scene_a_render, ring_scene_a_deinit};
static constexpr SceneKind ring_b_kind = {"ring_scene_b", ring_scene_b_init, ring_scene_b_render, ring_scene_b_deinit};
static constexpr SceneKind fade_kind = {"fade_scene", fade_scene_init, fade_scene_render, fade_scene_deinit};
static constexpr SceneKind end_kind = {"end", end_scene_init, end_scene_render, end_scene_deinit};

// Seconds. A card fly-in, or a main scene with the transition after it, is one 64-row pattern of the
// soundtrack (64 x 15/146 s, about 6.575 s), so each slot starts close to a pattern; the drift of about
// 0.015 s per slot is left alone.
constexpr float boot_duration = 0.01f;
constexpr float card_flyin_duration = 6.56f;
constexpr float main_scene_duration = 5.56f;
constexpr float transition_duration = 1.0f;
constexpr float fade_duration = 2.0f;
constexpr float end_duration = 1.0f;  // never consulted: the last entry is never left

// The order fixes which photo variant and which transition colour each visit shows: both come from
// counts of their own visits.
static constexpr ProgrammeEntry programme[] = {
    {&boot_kind, boot_duration},                // 0
    {&card_flyin_a_kind, card_flyin_duration},  // 1
    {&card_flyin_b_kind, card_flyin_duration},  // 2
    {&photo_kind, main_scene_duration},         // 3
    {&transition_kind, transition_duration},    // 4
    {&photo_kind, main_scene_duration},         // 5
    {&transition_kind, transition_duration},    // 6
    {&photo_kind, main_scene_duration},         // 7
    {&transition_kind, transition_duration},    // 8
    {&photo_kind, main_scene_duration},         // 9
    {&transition_kind, transition_duration},    // 10
    {&photo_kind, main_scene_duration},         // 11
    {&transition_kind, transition_duration},    // 12
    {&photo_kind, main_scene_duration},         // 13
    {&transition_kind, transition_duration},    // 14
    {&ring_b_kind, main_scene_duration},        // 15
    {&transition_kind, transition_duration},    // 16
    {&ring_a_kind, main_scene_duration},        // 17
    {&transition_kind, transition_duration},    // 18
    {&photo_kind, main_scene_duration},         // 19
    {&transition_kind, transition_duration},    // 20
    {&photo_kind, main_scene_duration},         // 21
    {&transition_kind, transition_duration},    // 22
    {&photo_kind, main_scene_duration},         // 23
    {&transition_kind, transition_duration},    // 24
    {&photo_kind, main_scene_duration},         // 25
    {&transition_kind, transition_duration},    // 26
    {&photo_kind, main_scene_duration},         // 27
    {&transition_kind, transition_duration},    // 28
    {&photo_kind, main_scene_duration},         // 29
    {&transition_kind, transition_duration},    // 30
    {&card_flyin_c_kind, card_flyin_duration},  // 31
    {&transition_kind, transition_duration},    // 32
    {&fade_kind, fade_duration},                // 33
    {&end_kind, end_duration},                  // 34
};
constexpr unsigned programme_count = sizeof programme / sizeof programme[0];
static_assert(programme_count <= timeline_capacity, "the timeline holds the whole programme");

void programme_start() {
  timeline_reset();
  // timeline_reset leaves the elapsed time as it was, which is 0 when a process starts; a later run in
  // the same process (the capture's tests make several) must start from 0 as well.
  timeline.elapsed = 0.0f;
  beat_take();  // a beat raised before the programme jolts nothing
  show_programme_register();
  timeline_start(0);
}

void show_programme_register() {
  for (const ProgrammeEntry& entry : programme)
    timeline_add(entry.kind->init, entry.kind->render, entry.kind->deinit, entry.duration);
}

unsigned programme_entry_count() {
  return programme_count;
}

const char* programme_entry_kind(unsigned index) {
  return index < programme_count ? programme[index].kind->name : "";
}

double programme_nominal_start(unsigned index) {
  double start = 0.0;
  for (unsigned i = 0; i < index && i < programme_count; ++i) start += programme[i].duration;
  return start;
}

double programme_nominal_seconds() {
  return programme_nominal_start(programme_count - 1);
}
