// Owns the mark queue and the notifier thread ("halcyra-beats"); the audio thread pushes, the
// notifier thread pops and calls the sync, the main thread installs, disables and ends it.
#include "mark_notifier.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "bounded.h"
#include "sound_clock.h"
#include "threads.h"

// Marks waiting to be heard. The device runs about 50 ms ahead and marks come at most a row (103 ms)
// apart per channel, so a handful is the most ever pending.
constexpr std::uint32_t notifier_capacity = 64;
// The notifier never sleeps longer than this while a mark is pending, seconds, so an end is seen promptly.
constexpr double notifier_max_sleep = 0.05;
// Nor longer than this while none is, seconds: a wake-up the audio thread could not hand over (it
// never waits for the lock) is noticed within it, well before the mark is heard (the device runs at
// least 50 ms ahead).
constexpr double notifier_idle_sleep = 0.02;

struct MarkNotifier {
  // Single producer (audio thread), single consumer (notifier); indices only grow.
  PlayerMark queue[notifier_capacity];
  std::atomic<std::uint32_t> head{0};  // written by the audio thread
  std::atomic<std::uint32_t> tail{0};  // written by the notifier
  // 1 once something was pushed or an end was asked for since the notifier last looked. A level,
  // not a count, so wake-ups never pile up. The lock and condition live here rather than in the
  // standard library's shared waiting tables, which the process's exit may destroy (MinGW) while
  // the notifier still sleeps on them.
  std::atomic<std::uint32_t> wake{0};
  std::mutex wake_lock;
  std::condition_variable wake_signal;
  std::atomic<std::uint64_t> dropped{0};

  std::atomic<PlayerSyncProc> sync{nullptr};
  std::atomic<bool> enabled{false};  // false: pending marks are dropped, not delivered
  std::atomic<int> delivering{0};    // 1 while the notifier may be inside the sync call
  // Main thread or the exit hook: a sync call outlived notifier_disable's wait, and is not waited for again.
  bool held = false;

  BoundedThread thread;
};

// The seq_cst pair delivering/enabled lets notifier_disable wait out a call that already began, and
// guarantees that none begins after it returns.
static void notifier_deliver(MarkNotifier& n, const PlayerMark& mark) {
  n.delivering.store(1);
  if (n.enabled.load()) {
    if (const PlayerSyncProc proc = n.sync.load()) proc(mark);
  }
  n.delivering.store(0);
}

static void notifier_main(MarkNotifier* n) {
  name_thread("halcyra-beats");
  raise_timing_thread_priority();
  while (!n->thread.quit.load()) {
    // Cleared before looking, so a push that comes after the look leaves it set and is not slept through.
    n->wake.store(0);
    const std::uint32_t tail = n->tail.load(std::memory_order_relaxed);
    if (tail == n->head.load(std::memory_order_acquire)) {
      // A mark is pushed as its buffer is rendered, the device's latency before it is due.
      std::unique_lock lock(n->wake_lock);
      n->wake_signal.wait_for(lock, std::chrono::duration<double>(notifier_idle_sleep),
                              [n] { return n->wake.load() != 0; });
      continue;
    }
    const PlayerMark mark = n->queue[tail % notifier_capacity];
    const double now = sound_clock();
    if (now >= mark.due || !n->enabled.load()) {
      n->tail.store(tail + 1, std::memory_order_release);
      notifier_deliver(*n, mark);
      continue;
    }
    // Marks are queued in the order they are heard, so nothing comes due before this one.
    std::this_thread::sleep_until(sound_clock_point(std::min(mark.due, now + notifier_max_sleep)));
  }
}

MarkNotifier* notifier_start() {
  auto* n = new (std::nothrow) MarkNotifier;
  if (!n) return nullptr;
  // A system out of threads: then there are no beats.
  if (!bounded_thread_start(n->thread, notifier_main, n)) {
    delete n;
    return nullptr;
  }
  return n;
}

void notifier_set_sync(MarkNotifier& n, PlayerSyncProc proc) {
  n.sync.store(proc);
  n.enabled.store(true);
}

void notifier_push(MarkNotifier& n, const PlayerMark& mark) {
  const std::uint32_t head = n.head.load(std::memory_order_relaxed);
  if (head - n.tail.load(std::memory_order_acquire) >= notifier_capacity) {
    n.dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  n.queue[head % notifier_capacity] = mark;
  n.head.store(head + 1, std::memory_order_release);
  n.wake.store(1);
  // Never waits. When the notifier holds the lock it is about to look at `wake`, or in a rare case
  // about to sleep past this push, which notifier_idle_sleep bounds.
  if (n.wake_lock.try_lock()) {
    n.wake_signal.notify_one();
    n.wake_lock.unlock();
  }
}

void notifier_disable(MarkNotifier& n, double timeout) {
  n.enabled.store(false);
  if (n.held) return;
  n.held = !wait_within(timeout, [&n] { return n.delivering.load() == 0; });
}

void notifier_end(MarkNotifier* n, double timeout) {
  if (!n) return;
  n->thread.quit.store(true);
  n->wake.store(1);
  {
    std::lock_guard lock(n->wake_lock);
    n->wake_signal.notify_one();
  }
  if (bounded_thread_join(n->thread, n->held ? 0.0 : timeout)) delete n;
}

std::uint64_t notifier_dropped(const MarkNotifier& n) {
  return n.dropped.load(std::memory_order_relaxed);
}
