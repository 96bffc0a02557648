// Quieting the sound libraries: each reports every device it fails to probe on stderr, and a viewer
// without sound should see a clean terminal. Main thread, before the first PortAudio call.
#pragma once

void sound_libraries_quiet();
