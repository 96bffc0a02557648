#include "threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// Nothing here races the display's start.
void settle_before_threads() {}

// The lowest real-time priority is enough to run ahead of every ordinary thread, and a thread that
// wakes for microseconds costs the others nothing.
void raise_timing_thread_priority() {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// Linux sleeps are fine already.
void fine_timers(bool) {}

void name_thread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

long kernel_thread_id() {
  return static_cast<long>(syscall(SYS_gettid));
}
