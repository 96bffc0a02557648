#include <cstdio>
#include <cstdlib>

#include "support/process.h"

static const char* windows_setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::vector<std::string> show_command() {
  if (const char* exe = windows_setting("HALCYRA_WINDOWS_EXE")) return {HALCYRA_WINE_SHOW, exe};
  return {HALCYRA_EXE};
}

std::vector<std::string> end_driver_command(double seconds) {
  char run[32];
  std::snprintf(run, sizeof run, "%.3f", seconds);
  if (windows_setting("HALCYRA_WINDOWS_EXE")) {
    const char* driver = windows_setting("HALCYRA_WINDOWS_END_DRIVER");
    return {HALCYRA_WINE_SHOW, driver ? driver : "end_entry_driver.exe (HALCYRA_WINDOWS_END_DRIVER unset)", run};
  }
  return {HALCYRA_END_ENTRY_DRIVER, run};
}
