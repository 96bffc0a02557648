// Device thread, PortAudio terminated: asks ALSA whether its default PCM opens. Through the sound
// server's plugin that is one connection attempt, 2 to 6 ms of CPU, where restarting PortAudio probes
// every card and JACK (about 0.2 s).
#include "audio/player/device_probe.h"

#include <alsa/asoundlib.h>

bool device_probe_output() {
  // ALSA decides what "default" is when it loads its configuration, by whether the sound server
  // answers then; loaded while the server was gone, it would never name the server again.
  snd_config_update_free_global();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}
