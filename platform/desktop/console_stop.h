// The console's ways to end the desktop show: Ctrl+C, a closed terminal, a session or process manager
// asking it to stop. Each is taken as an Esc: the frame loop ends the show cleanly (the desktop's mode
// given back, the sound stream closed), and the process then ends as that request ends a program, so a
// shell sees the status it expects. A second request while the clean end runs ends the process at once.
// One implementation per desktop platform:
//   console_stop_linux.cpp  SIGINT, SIGTERM, SIGHUP
//   console_stop_win32.cpp  the console's Ctrl+C, Ctrl+Break and close events
#pragma once

// Main thread, first thing: before anything registers exit-time work, which then all runs before the
// process ends by the request.
void console_stop_watch();
// Non-zero once a request arrived; any thread.
int console_stop_requested();
