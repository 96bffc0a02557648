#include "console_stop.h"

#include <csignal>
#include <cstdlib>

static const int console_stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The signal that asked the show to end; 0 until one did. Written only by the handler.
static volatile std::sig_atomic_t console_stop_signal = 0;

// Only records the request: the frame loop acts on it. A second one finds it recorded and ends the
// process at once, by the signal's own default action.
static void console_stop_on_signal(int signal_number) {
  if (console_stop_signal != 0) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  console_stop_signal = signal_number;
}

// Registered before everything else at exit, so it runs last: the window closed and the mode given
// back, the sound stream closed, then the process ends by the signal that stopped it.
static void console_stop_end_by_signal() {
  const int signal_number = console_stop_signal;
  if (signal_number == 0) return;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void console_stop_watch() {
  std::atexit(console_stop_end_by_signal);
  struct sigaction action = {};
  action.sa_handler = console_stop_on_signal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : console_stop_signals) sigaddset(&action.sa_mask, signal_number);
  // Restarted, so a request arriving inside a system call of the libraries is not taken as its failure.
  action.sa_flags = SA_RESTART;
  for (const int signal_number : console_stop_signals) {
    // One ignored by whoever started the show stays ignored: nohup's hang-up, a background job's Ctrl+C.
    struct sigaction before = {};
    if (sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

int console_stop_requested() {
  return console_stop_signal;
}
