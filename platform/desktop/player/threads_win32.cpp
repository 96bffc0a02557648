#include "threads.h"

#include <windows.h>
#include <timeapi.h>

// A process's first window call registers its built-in window classes, once, and on the way asks for
// the loader lock. Starting WinMM makes such a call on the device thread (COM's apartment window) while
// the main thread loads DLLs for the display with that lock held, whose own class registrations wait on
// the same once: under wine both then wait forever, about one start in a hundred, before any window.
// Made here first, the once is done before any other thread of the show exists.
void settle_before_threads() {
  GetDesktopWindow();
}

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
