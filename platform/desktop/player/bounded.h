// How the player waits without ever waiting long: the one deadline wait every control call uses, and
// the threads (device, notifier) an owner asks to quit and waits for only so long. Main thread or the
// exit hook.
#pragma once
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "sound_clock.h"

// Polls `done` every millisecond until it holds, at most `timeout` seconds; whether it held.
template <typename Done>
bool wait_within(double timeout, Done done) {
  const double deadline = sound_clock() + timeout;
  while (!done()) {
    if (sound_clock() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A thread held by a device that does not answer is never waited for past its owner's bound: it is
// detached and left to the process's exit, together with what it uses.
struct BoundedThread {
  std::thread* thread = nullptr;
  std::atomic<bool> quit{false};      // the owner's request, which the thread's loop looks at
  std::atomic<bool> finished{false};  // set once the thread's function has returned
};

// Runs main(arg) on a new thread; false when the system has no thread to give (std::thread throws).
template <typename T>
bool bounded_thread_start(BoundedThread& t, void (*main)(T*), T* arg) {
  try {
    t.thread = new std::thread([&t, main, arg] {
      main(arg);
      t.finished.store(true);
    });
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// After the owner set `quit` and woke the thread: waits at most `timeout` seconds for it to finish.
// True: joined, and the owner may free what it used. False: detached, and nothing it uses may be freed.
inline bool bounded_thread_join(BoundedThread& t, double timeout) {
  if (!wait_within(timeout, [&t] { return t.finished.load(); })) {
    t.thread->detach();
    return false;
  }
  t.thread->join();
  delete t.thread;
  t.thread = nullptr;
  return true;
}
