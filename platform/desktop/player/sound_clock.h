// The one clock the sound side schedules on: monotonic seconds. Any thread.
#pragma once
#include <chrono>

using SoundClock = std::chrono::steady_clock;

inline double sound_clock() {
  return std::chrono::duration<double>(SoundClock::now().time_since_epoch()).count();
}

inline SoundClock::time_point sound_clock_point(double seconds) {
  return SoundClock::time_point(
      std::chrono::duration_cast<SoundClock::duration>(std::chrono::duration<double>(seconds)));
}
