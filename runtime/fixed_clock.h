// The programme on a clock it is given rather than the screen's: the same sequencer, programme and
// scenes, each tick handed exactly one frame's time. How the capture and the page's stills run it.
#pragma once
#include <functional>
#include <vector>

// Called after each tick that drew a frame, with the frame's index (frame k is shown from k/fps to
// (k+1)/fps seconds of programme time). Return false to stop.
using FixedClockFrame = std::function<bool(long frame)>;

// Runs the programme afresh from its boot entry (programme_start): the first tick gets 0 s, every
// later one 1/fps s. Before the tick of frame k, on_music_sync raises beat_pending if a mark (seconds,
// ascending) lies in frame k's span. Returns the number of frames drawn. Stops early when `stop`
// becomes non-zero. Main thread.
long fixed_clock_run(int fps, const std::vector<double>& marks, const FixedClockFrame& on_frame,
                     const volatile int* stop = nullptr);
