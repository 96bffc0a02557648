#include <cstdlib>

#include "support/process.h"

std::vector<std::string> show_command() {
  const char* windows_exe = std::getenv("HALCYRA_WINDOWS_EXE");
  if (windows_exe && *windows_exe) return {HALCYRA_WINE_SHOW, windows_exe};
  return {HALCYRA_EXE};
}
