#include "audio/player/threads.h"

#include <windows.h>
#include <timeapi.h>

void raise_timing_thread_priority() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

void fine_timers(bool on) {
  if (on) {
    timeBeginPeriod(1);
  } else {
    timeEndPeriod(1);
  }
}

// Named threads need SetThreadDescription, which the oldest Windows the exe runs on lacks.
void name_thread(const char*) {}

long kernel_thread_id() {
  return static_cast<long>(GetCurrentThreadId());
}
