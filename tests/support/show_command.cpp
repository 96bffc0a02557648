#include <cstdlib>

#include "support/process.h"

std::vector<std::string> show_command() {
  const char* windows_exe = std::getenv("HALCYRA_WINDOWS_EXE");
  if (!windows_exe || !*windows_exe) return {HALCYRA_EXE};
  const char* launcher = std::getenv("HALCYRA_WINDOWS_LAUNCHER");
  return {launcher && *launcher ? launcher : HALCYRA_WINE_SHOW, windows_exe};
}

// Ten times a PC's: the slowest start (a window 22 s after exec) and end (7 s after Esc) measured
// under emulation on a loaded two-core machine, with room to spare.
constexpr double emulated_wait_factor = 10.0;

bool show_emulated() {
  const char* emulated = std::getenv("HALCYRA_SHOW_EMULATED");
  return emulated && *emulated;
}

double show_wait_s(double seconds) {
  return show_emulated() ? seconds * emulated_wait_factor : seconds;
}
