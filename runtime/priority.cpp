#include "runtime/priority.h"

#ifdef _WIN32
#include <windows.h>

void raise_priority() {
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

#else
#include <sys/resource.h>

// Linux niceness is per thread; threads created later (the audio ones) inherit it,
// which matches a raised process class with a raised main thread.
constexpr int show_niceness = -10;

void raise_priority() {
  setpriority(PRIO_PROCESS, 0, show_niceness);
}
#endif
