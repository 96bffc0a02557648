// Device thread. The output probe asks ALSA whether its default PCM opens: through the sound server's
// plugin that is one connection attempt, 2 to 6 ms of CPU, where restarting PortAudio probes every
// card and JACK (about 0.2 s). The rate probe asks the sound server itself, since ALSA's plugin for it
// takes any rate and PortAudio then names 44.1 kHz as the device's own, and the server converts.
#include "device_probe.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <algorithm>

#include "sound_clock.h"

// How long the sound server has to name its rate, seconds: a local server answers in milliseconds,
// and one that does not must not hold the device's start for long.
constexpr double device_rate_wait = 0.25;

bool device_probe_output() {
  // ALSA decides what "default" is when it loads its configuration, by whether the sound server
  // answers then; loaded while the server was gone, it would never name the server again.
  snd_config_update_free_global();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

// The sound server's client library, loaded rather than linked: a desktop without it (pure ALSA) runs
// the show all the same, at the rate PortAudio names. PipeWire desktops answer through it too. Each
// call the rate probe makes, named once without its pa_ prefix.
#define PULSE_CALLS(X)                                                                                 \
  X(mainloop_new) X(mainloop_get_api) X(mainloop_prepare) X(mainloop_poll) X(mainloop_dispatch)       \
  X(mainloop_free) X(context_new) X(context_connect) X(context_get_state)                            \
  X(context_get_sink_info_by_name) X(context_disconnect) X(context_unref) X(operation_get_state)      \
  X(operation_cancel) X(operation_unref)

struct PulseCalls {
#define PULSE_DECLARE(name) decltype(&pa_##name) name;
  PULSE_CALLS(PULSE_DECLARE)
#undef PULSE_DECLARE
};

// Loaded once and kept for the process: ALSA's plugin holds the same library.
static const PulseCalls* pulse_calls() {
  static const PulseCalls* const calls = []() -> const PulseCalls* {
    void* library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) return nullptr;
    static PulseCalls c;
    bool found = true;
#define PULSE_FIND(name) \
  found = found && (c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, "pa_" #name))) != nullptr;
    PULSE_CALLS(PULSE_FIND)
#undef PULSE_FIND
    return found ? &c : nullptr;
  }();
  return calls;
}

static void pulse_take_sink_rate(pa_context*, const pa_sink_info* sink, int, void* user) {
  if (sink) *static_cast<int*>(user) = static_cast<int>(sink->sample_spec.rate);
}

int device_probe_rate() {
  const PulseCalls* pa = pulse_calls();
  if (!pa) return 0;
  pa_mainloop* loop = pa->mainloop_new();
  if (!loop) return 0;
  int rate = 0;
  pa_context* context = pa->context_new(pa->mainloop_get_api(loop), "halcyra");
  if (context && pa->context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    pa_operation* asked = nullptr;
    const double deadline = sound_clock() + device_rate_wait;
    for (double now = sound_clock(); now < deadline; now = sound_clock()) {
      const pa_context_state_t state = pa->context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !asked) {
        asked = pa->context_get_sink_info_by_name(context, "@DEFAULT_SINK@", pulse_take_sink_rate, &rate);
        if (!asked) break;
      }
      if (asked && pa->operation_get_state(asked) != PA_OPERATION_RUNNING) break;
      const int wait_us = std::max(1, static_cast<int>((deadline - now) * 1e6));
      if (pa->mainloop_prepare(loop, wait_us) < 0 || pa->mainloop_poll(loop) < 0 || pa->mainloop_dispatch(loop) < 0) {
        break;
      }
    }
    if (asked) {
      if (pa->operation_get_state(asked) == PA_OPERATION_RUNNING) pa->operation_cancel(asked);
      pa->operation_unref(asked);
    }
    pa->context_disconnect(context);
  }
  if (context) pa->context_unref(context);
  pa->mainloop_free(loop);
  return rate;
}
