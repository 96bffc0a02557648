#include "runtime/programme.h"

#include "runtime/entries.h"
#include "runtime/timeline.h"
#include "scenes/scenes.h"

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
void show_programme_register() {
  timeline_add(boot_scene_init, boot_scene_render, boot_scene_deinit, boot_duration);                       // 0
  timeline_add(card_flyin_a_init, card_flyin_a_render, card_flyin_a_deinit, card_flyin_duration);           // 1
  timeline_add(card_flyin_b_init, card_flyin_b_render, card_flyin_b_deinit, card_flyin_duration);           // 2
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 3
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 4
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 5
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 6
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 7
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 8
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 9
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 10
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 11
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 12
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 13
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 14
  timeline_add(ring_scene_b_init, ring_scene_b_render, ring_scene_b_deinit, main_scene_duration);           // 15
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 16
  timeline_add(ring_scene_a_init, ring_scene_a_render, ring_scene_a_deinit, main_scene_duration);           // 17
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 18
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 19
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 20
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 21
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 22
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 23
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 24
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 25
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 26
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 27
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 28
  timeline_add(photo_scene_init, photo_scene_render, photo_scene_deinit, main_scene_duration);              // 29
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 30
  timeline_add(card_flyin_c_init, card_flyin_c_render, card_flyin_c_deinit, card_flyin_duration);           // 31
  timeline_add(flag_transition_init, flag_transition_render, flag_transition_deinit, transition_duration);  // 32
  timeline_add(fade_scene_init, fade_scene_render, fade_scene_deinit, fade_duration);                       // 33
  timeline_add(end_scene_init, end_scene_render, end_scene_deinit, end_duration);                           // 34
}

const char* programme_entry_kind(unsigned index) {
  if (index >= timeline.count) return "";
  const SceneInit init = timeline.entries[index].init;
  if (init == boot_scene_init) return "boot";
  if (init == card_flyin_a_init) return "card_flyin_a";
  if (init == card_flyin_b_init) return "card_flyin_b";
  if (init == card_flyin_c_init) return "card_flyin_c";
  if (init == photo_scene_init) return "photo_scene";
  if (init == flag_transition_init) return "flag_transition";
  if (init == ring_scene_a_init) return "ring_scene_a";
  if (init == ring_scene_b_init) return "ring_scene_b";
  if (init == fade_scene_init) return "fade_scene";
  if (init == end_scene_init) return "end";
  return "other";
}
