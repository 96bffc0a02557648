// Whether the system's default output could be opened now, asked far more cheaply than starting the
// whole sound library again. Device thread only, while PortAudio is not initialised (the ALSA probe
// reloads ALSA's configuration).
//   device_probe_alsa.cpp   Linux: opens and closes ALSA's default PCM
//   device_probe_win32.cpp  Windows: no cheap question to ask; always yes
#pragma once

bool device_probe_output();
