/*
 * Raises the process's class, then the calling thread's priority within it.
 */
#include "priority.h"

#include <windows.h>

void raise_priority() {
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}
