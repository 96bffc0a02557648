// Device thread: Windows offers no cheaper question than opening the stream, which the device's
// back-off already paces.
#include "audio/player/device_probe.h"

bool device_probe_output() {
  return true;
}
