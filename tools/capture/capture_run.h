// The show's programme on a fixed clock, for the capture: the same sequencer, programme and scenes,
// drawn into the offscreen display.
#pragma once
#include <functional>
#include <vector>

// Called after each tick that drew a frame, with the frame's index (frame k is shown from k/fps to
// (k+1)/fps seconds of programme time). Return false to stop.
using CaptureFrame = std::function<bool(long frame)>;

// Runs the programme from its boot entry: the first tick gets 0 s, every later one 1/fps s. Before
// the tick of frame k, beat_pending is raised if a mark (seconds, ascending) lies in frame k's span.
// Returns the number of frames drawn. Stops early when `stop` becomes non-zero. Main thread.
long capture_run(int fps, const std::vector<double>& marks, const CaptureFrame& on_frame,
                 const volatile int* stop = nullptr);

// Nominal running time: the entries' durations but the last one's, which is never left.
double capture_programme_seconds();
