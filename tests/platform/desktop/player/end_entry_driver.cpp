// Not a test: the show's first and last entries on their own, so a test can end the show at a moment of
// its choosing instead of after the whole programme. Opens the display and starts the music as the boot
// entry does, presents frames until told to end, then runs the end entry and returns 0 from main.
//   end_entry_driver SECONDS   ends after SECONDS of frames counted from the music's start (any platform)
//   end_entry_driver           ends when SIGUSR1 arrives (Linux only)
//   end_entry_driver --hung-sync FILE
//                              likewise, but the first beat mark's sync call creates FILE and never returns
// Esc ends it as it ends the show: main returns without the end entry, and the exit-time stop runs.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

#include "display/display.h"
#include "entries.h"
#include "player.h"
#include "priority.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifndef _WIN32
sigset_t end_signal;
#endif

// Blocked before any thread starts, so every thread inherits the mask and the signal stays pending for
// the frame loop to see instead of ending the process.
void block_end_signal() {
#ifndef _WIN32
  sigemptyset(&end_signal);
  sigaddset(&end_signal, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &end_signal, nullptr);
#endif
}

bool end_signal_pending() {
#ifndef _WIN32
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGUSR1);
#else
  return false;
#endif
}

const char* hung_sync_file = nullptr;

// A sync call held for good, as a callback stuck on a lock would hold it.
void hang_in_sync(const PlayerMark&) {
  std::ofstream(hung_sync_file) << "held\n";
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--hung-sync") == 0) hung_sync_file = argv[2];
  const double run_s = argc > 1 && !hung_sync_file ? std::atof(argv[1]) : -1.0;  // negative: until SIGUSR1
  block_end_signal();
  raise_priority();
  boot_scene_init();
  if (hung_sync_file) player_set_sync(hang_in_sync);
  const Clock::time_point started = Clock::now();
  for (;;) {
    if (!display_is_open()) break;
    if (display_esc_down()) return 0;
    if (run_s >= 0.0 ? std::chrono::duration<double>(Clock::now() - started).count() >= run_s : end_signal_pending()) {
      break;
    }
    frame_clear();
    frame_present();
  }
  end_scene_init();
  return 0;
}
