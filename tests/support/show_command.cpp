#include <cstdio>
#include <cstdlib>

#include "support/process.h"

static const char* windows_setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// tests/wine/wine-show, or the launcher HALCYRA_WINDOWS_LAUNCHER names (the 32-bit build's).
static const char* windows_launcher() {
  const char* launcher = windows_setting("HALCYRA_WINDOWS_LAUNCHER");
  return launcher ? launcher : HALCYRA_WINE_SHOW;
}

std::vector<std::string> show_command() {
  const char* exe = windows_setting("HALCYRA_WINDOWS_EXE");
  if (!exe) return {HALCYRA_EXE};
  return {windows_launcher(), exe};
}

// Ten times a PC's: the slowest start (a window 22 s after exec) and end (7 s after Esc) measured
// under emulation on a loaded two-core machine, with room to spare.
constexpr double emulated_wait_factor = 10.0;

bool show_emulated() { return windows_setting("HALCYRA_SHOW_EMULATED") != nullptr; }

double show_wait_s(double seconds) {
  return show_emulated() ? seconds * emulated_wait_factor : seconds;
}

std::vector<std::string> end_driver_command(double seconds) {
  char run[32];
  std::snprintf(run, sizeof run, "%.3f", seconds);
  if (windows_setting("HALCYRA_WINDOWS_EXE")) {
    const char* driver = windows_setting("HALCYRA_WINDOWS_END_DRIVER");
    return {windows_launcher(), driver ? driver : "end_entry_driver.exe (HALCYRA_WINDOWS_END_DRIVER unset)", run};
  }
  return {HALCYRA_END_ENTRY_DRIVER, run};
}
