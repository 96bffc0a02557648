#include "audio/music.h"

#include "assets/embedded.h"
#include "audio/beat.h"
#include "audio/module_render.h"
#include "audio/player.h"

// No result is looked at: a step that fails makes the ones after it fail harmlessly.
void music_start() {
  player_init(music_rate);
  player_load(soundtrack, soundtrack_len);
  player_set_sync(on_music_sync, 0);
  player_play();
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
