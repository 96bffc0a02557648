// Questions about the system's default output asked without PortAudio: whether it could be opened
// now, far more cheaply than starting the whole sound library again, and the rate it plays at where
// PortAudio cannot tell. Device thread only.
//   device_probe_linux.cpp  Linux: opens and closes ALSA's default PCM; asks the sound server
//   device_probe_win32.cpp  Windows: no cheap question to ask; PortAudio names WASAPI's own rate
#pragma once

// While PortAudio is not initialised (the ALSA probe reloads ALSA's configuration).
bool device_probe_output();
// Frames per second the sound server behind the default output mixes at; 0 where there is no server
// to ask or it does not answer within a quarter of a second.
int device_probe_rate();
