// The beat signal: raised when a row holding a beat mark is heard, taken by the scenes that jolt.
#pragma once
#include <atomic>
#include <cstdint>

// 0 or 1, a level, not a count. Raised only through on_music_sync, by one caller per platform: the
// desktop's notifier thread as the row is heard (music_desktop.cpp), the page's frame loop once the
// row has been heard (music_browser.cpp), and the capture's fixed clock before the tick whose frame
// holds the mark (runtime/fixed_clock.cpp). Reset only by beat_take on the main thread, one atomic
// exchange, so a beat is never lost between read and reset: by the scenes that jolt, and by
// programme_start, which drops a beat left from before it. The scenes' tests set it directly.
extern std::atomic<std::int32_t> beat_pending;

// The take: true when at least one beat was heard since the last take.
inline bool beat_take() {
  return beat_pending.exchange(0) == 1;
}
