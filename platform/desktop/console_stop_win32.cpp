#include "console_stop.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

// What Windows's own handler ends a process with on Ctrl+C, Ctrl+Break and a closed console.
constexpr UINT console_stop_exit_code = 0xC000013Au;  // STATUS_CONTROL_C_EXIT
// Milliseconds a close event's handler holds the process while the clean end runs: Windows ends it
// after about 5 s whatever the handler does, and the clean end is bounded well under this.
constexpr DWORD console_close_hold_ms = 4000;

// The console event that asked the show to end, plus one; 0 until one did.
static std::atomic<int> console_stop_event{0};

// Windows calls this on a thread of its own. Ctrl+C and Ctrl+Break are only recorded, for the frame
// loop to act on; a second one goes on to the default handler, which ends the process at once. A closed
// console, a logoff or a shutdown end the process as soon as this returns, so it holds it while the
// main thread ends the show, which ends the process itself.
static BOOL WINAPI console_stop_on_event(DWORD event) {
  int none = 0;
  const bool first = console_stop_event.compare_exchange_strong(none, static_cast<int>(event) + 1);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return first ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      Sleep(console_close_hold_ms);
      return FALSE;
    default:
      return FALSE;
  }
}

// Registered before everything else at exit, so it runs last: the window closed and the mode given
// back, the sound stream closed, then the status a stopped console program ends with.
static void console_stop_end_by_event() {
  if (console_stop_event.load() == 0) return;
  ExitProcess(console_stop_exit_code);
}

void console_stop_watch() {
  std::atexit(console_stop_end_by_event);
  SetConsoleCtrlHandler(console_stop_on_event, TRUE);
}

int console_stop_requested() {
  return console_stop_event.load();
}
