// Not a test: the show's first and last entries on their own, so a test can end the show at a moment of
// its choosing instead of after the whole programme. Opens the display and starts the music as the boot
// entry does, presents frames until SIGUSR1 arrives, then runs the end entry and returns 0 from main.
#include <signal.h>

#include "display/display.h"
#include "runtime/entries.h"
#include "runtime/priority.h"

int main() {
  // Blocked before any thread starts, so every thread inherits the mask and the signal stays pending
  // for the frame loop to see instead of ending the process.
  sigset_t end_signal;
  sigemptyset(&end_signal);
  sigaddset(&end_signal, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &end_signal, nullptr);

  raise_priority();
  boot_scene_init();
  for (;;) {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGUSR1) || !display_is_open()) break;
    frame_clear();
    frame_present();
  }
  end_scene_init();
  return 0;
}
