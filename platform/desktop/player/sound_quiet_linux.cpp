// Owns the sound libraries' reporting hooks; runs once on the main thread before any device call.
#include "sound_quiet.h"

#include <alsa/asoundlib.h>
#ifdef HALCYRA_PLAYER_JACK
#include <jack/jack.h>
#else
#include <dlfcn.h>

#include <initializer_list>
#endif

// Exported by the PortAudio library, though its header is internal: where its failing-stream reports
// ("Expression '...' failed in ...") go. The show links PortAudio statically everywhere to reach it.
extern "C" void PaUtil_SetDebugPrintFunction(void (*print)(const char*));

static void sound_quiet_portaudio(const char*) {}
static void sound_quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
static void sound_quiet_jack(const char*) {}

static void sound_quiet_jack_library() {
#ifdef HALCYRA_PLAYER_JACK
  jack_set_error_function(sound_quiet_jack);
  jack_set_info_function(sound_quiet_jack);
#else
  // Built without JACK (the portable archive), yet ALSA's jack plugin loads libjack while PortAudio
  // probes the devices; where that library exists, quieten the instance the plugin will get. The
  // handle is kept for the whole run so that instance stays loaded.
  if (void* jack = dlopen("libjack.so.0", RTLD_LAZY)) {
    using SetReporter = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
      if (auto set = reinterpret_cast<SetReporter>(dlsym(jack, name))) set(sound_quiet_jack);
  }
#endif
}

void sound_libraries_quiet() {
  PaUtil_SetDebugPrintFunction(sound_quiet_portaudio);
  snd_lib_error_set_handler(sound_quiet_alsa);
  sound_quiet_jack_library();
}
