#include "audio/beat.h"

#include "audio/music.h"

std::atomic<std::int32_t> beat_pending{0};

// Must not block: marks are delivered one after another on the one notifier thread.
void on_music_sync() {
  beat_pending.store(1);
}
