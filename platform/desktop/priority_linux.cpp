#include "priority.h"

#include <sys/resource.h>

// Linux niceness is per thread; threads created later (the audio ones) inherit it, which matches a
// raised process class with a raised main thread.
constexpr int show_niceness = -10;

void raise_priority() {
  setpriority(PRIO_PROCESS, 0, show_niceness);
}
