// The show's music when the programme is drawn offscreen: there is no sound device. The capture
// renders the soundtrack offline beside the pictures instead, and places the marks on its own clock.
#include "audio/music.h"

void music_open_device() {}
void music_start() {}
bool music_started(double) {
  return true;
}
void music_stop() {}
