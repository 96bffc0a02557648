// The soundtrack for a capture, decoded offline by the show's own module renderer: the same loop,
// the same beat marks, the same sound as the device hears.
#pragma once
#include <cstdint>
#include <vector>

bool capture_audio_open();  // loads the embedded module; false if it does not decode
// Seconds from the start of the music at which each beat-marked row begins, ascending, up to `until`.
std::vector<double> capture_audio_marks(double until_seconds);
// `frames` stereo 16-bit frames at 44100 Hz, starting `from_seconds` into the music.
void capture_audio_render(double from_seconds, long frames, std::int16_t* stereo);
