// Device thread: Windows offers no cheaper question than opening the stream, which the device's
// back-off already paces; and PortAudio's WASAPI device already names the engine's mix rate.
#include "device_probe.h"

bool device_probe_output() {
  return true;
}

int device_probe_rate() {
  return 0;
}
