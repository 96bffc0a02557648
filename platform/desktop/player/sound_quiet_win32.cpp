// Owns PortAudio's reporting hook; runs once on the main thread before any device call.
#include "sound_quiet.h"

// Exported by the PortAudio library, though its header is internal: where its failing-stream reports
// ("Expression '...' failed in ...") go. The show links PortAudio statically everywhere to reach it.
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char*));

static void sound_quiet_portaudio(const char*) {}

void sound_libraries_quiet() {
  PaUtil_SetDebugPrintFunction(sound_quiet_portaudio);
}
