// Records what the default sound output plays, from its monitor, as the sound server hears it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

constexpr std::size_t recorder_chunk_frames = 441;  // 10 ms per read

// Stops recording and disconnects when it goes, as by recorder_stop; neither copied nor moved.
struct MonitorRecorder {
  MonitorRecorder() = default;
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;
  ~MonitorRecorder();

  pa_simple* connection = nullptr;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> frames{0};  // recorded so far; samples below are complete up to here
  // Monotonic seconds (steady_clock, as player_clock) at which recorded frame 0 reached the sink:
  // the earliest that each read's frames could have, so a late read does not move it.
  std::atomic<double> epoch{0.0};
  int rate = 44100;                    // frames per second recorded; the server converts to it
  std::vector<std::int16_t> samples;   // interleaved stereo at `rate`; read after recorder_stop
  std::string error;                   // why it could not start or stopped early
};

// Connects to the default sink's monitor and records at `rate` frames/s until recorder_stop; false
// when no sound server can be reached (then `error` says why).
bool recorder_start(MonitorRecorder& recorder, int rate = 44100);
void recorder_stop(MonitorRecorder& recorder);
// Monotonic seconds at which recorded frame `frame` reached the sink.
double recorder_time(const MonitorRecorder& recorder, std::size_t frame);
// Waits until at least `frames` frames have been recorded, at most timeout seconds.
bool recorder_wait(const MonitorRecorder& recorder, std::size_t frames, double timeout_seconds);

// Index of the first frame with any sample whose magnitude exceeds `threshold`, or size if none.
std::size_t first_loud_frame(const std::vector<std::int16_t>& samples, int threshold = 0);
std::size_t last_loud_frame(const std::vector<std::int16_t>& samples, int threshold = 0);  // or size if none
// Normalised correlation of `frames` stereo frames of a from a_start and b from b_start.
double correlation(const std::vector<std::int16_t>& a, std::size_t a_start, const std::vector<std::int16_t>& b,
                   std::size_t b_start, std::size_t frames);
