// What the player's threads ask of the system: names, a real-time class, fine timers, and what must be
// settled before they start. Each call is silent and harmless where the system refuses it or offers
// nothing for it.
//   threads_linux.cpp  pthreads, SCHED_FIFO
//   threads_win32.cpp  the highest thread priority, the multimedia timer, the first window call
#pragma once

// Main thread, before the player starts its first thread: what must not race with the display's start.
void settle_before_threads();

// The calling thread sleeps nearly always and must wake on time (the beat notifier), so it asks for a
// real-time class where it may have one.
void raise_timing_thread_priority();
// Fine sleeps on (true) or back off (false), paired; Windows otherwise wakes sleepers on its 15.6 ms tick.
void fine_timers(bool on);
void name_thread(const char* name);  // as a debugger or top shows it; at most 15 characters
long kernel_thread_id();             // for per-thread CPU figures; 0 where there is none
