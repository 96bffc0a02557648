// Quieting the sound libraries: each reports every device it fails to probe on stderr, and a viewer
// without sound should see a clean terminal. Main thread, before the first PortAudio call.
//   sound_quiet_linux.cpp  PortAudio, ALSA and JACK
//   sound_quiet_win32.cpp  PortAudio
#pragma once

void sound_libraries_quiet();
