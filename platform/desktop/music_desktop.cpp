#include "audio/music.h"

#include "assets/embedded.h"
#include "audio/module_render.h"
#include "player.h"

static_assert(player_shutdown_bound + show_close_allowance <= show_end_bound,
              "music_stop (the player's stop, free and shutdown) holds the end past show_end_bound");
static_assert(player_exit_hook_bound + show_close_allowance <= show_end_bound,
              "the player's exit-time stop holds the end past show_end_bound");

// The show jolts on every mark alike: where the row stands and its x are the player's to report.
static void music_on_mark(const PlayerMark&) {
  on_music_sync();
}

void music_open_device() {
  player_init(music_rate);
}

// player_clock() seconds after which the music's start is no longer waited for.
static double music_hold_until = 0.0;

// No result is looked at: a step that fails (music_open_device's too) makes the ones after it fail
// harmlessly.
void music_start() {
  player_load(soundtrack, soundtrack_len);
  player_set_sync(music_on_mark);
  player_play();
  music_hold_until = player_clock() + music_start_wait;
}

bool music_started(double look) {
  return player_wait_heard(look, music_picture_lead, music_hold_until);
}

void music_stop() {
  player_stop();
  player_free();
  player_shutdown();
}
