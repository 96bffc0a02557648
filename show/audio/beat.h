// The beat signal: raised when a row holding a beat mark is heard, taken by the scenes that jolt.
#pragma once
#include <atomic>
#include <cstdint>

// 0 or 1. Set to 1 only by on_music_sync (audio side); reset to 0 only by a scene's take on the
// main thread, one atomic exchange, so a beat is never lost between read and reset. A level, not a count.
extern std::atomic<std::int32_t> beat_pending;

// The take: true when at least one beat was heard since the last take.
inline bool beat_take() {
  return beat_pending.exchange(0) == 1;
}
