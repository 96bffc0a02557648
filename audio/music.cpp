#include "audio/music.h"

#include "assets/embedded.h"
#include "audio/beat.h"
#include "audio/module_render.h"
#include "audio/player.h"

// The programme's slots are laid on the music's patterns, so its time 0 must be the moment the first
// row is heard; a device that takes longer than this to start is not waited for, seconds.
constexpr double music_start_wait = 2.0;

// No result is looked at: a step that fails makes the ones after it fail harmlessly.
void music_start() {
  player_init(music_rate);
  player_load(soundtrack, soundtrack_len);
  player_set_sync(on_music_sync, 0);
  player_play();
  player_wait_heard(music_start_wait);
}

void music_stop() {
  player_stop();
  player_free();
  player_shutdown();
}

// Must not block: marks are delivered one after another on the one notifier thread.
void on_music_sync(std::uint32_t, std::uint32_t, std::uint32_t) {
  beat_pending.store(1);
}
