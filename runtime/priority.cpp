#include "runtime/priority.h"

#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>

void raise_priority() {
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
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

void name_thread(const char*) {}

long kernel_thread_id() {
  return static_cast<long>(GetCurrentThreadId());
}

#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Linux niceness is per thread; threads created later (the audio ones) inherit it,
// which matches a raised process class with a raised main thread.
constexpr int show_niceness = -10;

void raise_priority() {
  setpriority(PRIO_PROCESS, 0, show_niceness);
}

// The lowest real-time priority is enough to run ahead of every ordinary thread, and a thread that
// wakes for microseconds costs the others nothing.
void raise_timing_thread_priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

void fine_timers(bool) {}

void name_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

long kernel_thread_id() {
  return static_cast<long>(syscall(SYS_gettid));
}
#endif
