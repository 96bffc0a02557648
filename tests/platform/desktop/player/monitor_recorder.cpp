/*
 * A reader thread pulls stereo 16-bit chunks from the default sink's monitor and appends them to
 * the recorder, while the calling thread waits on the atomic frame count. Each read also refines
 * an estimate of when frame 0 was heard, which turns frame indices into clock times. Stopping
 * joins the thread before the connection is freed, and the sample vector may be read only after
 * that. The remaining functions search and compare finished recordings.
 */
#include "monitor_recorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

constexpr std::size_t recorder_frame_bytes = 2 * sizeof(std::int16_t);

void record(MonitorRecorder* r) {
  std::vector<std::int16_t> chunk(2 * recorder_chunk_frames);
  while (!r->stop.load()) {
    int error = 0;
    if (pa_simple_read(r->connection, chunk.data(), chunk.size() * sizeof(std::int16_t), &error) < 0) {
      r->error = pa_strerror(error);
      return;
    }
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    r->samples.insert(r->samples.end(), chunk.begin(), chunk.end());
    const std::size_t frames = r->samples.size() / 2;
    // With 882 frames at 44100 per second and now at 100.030, frame 0 is put at 100.010; a read
    // returning 5 ms late would give 100.015, which the minimum discards.
    const double epoch = now - static_cast<double>(frames) / r->rate;
    if (r->epoch.load() == 0.0 || epoch < r->epoch.load()) r->epoch.store(epoch);
    // Stored last, so whoever sees the new count in recorder_wait also finds the epoch already
    // set.
    r->frames.store(frames);
  }
}

}  // namespace

bool recorder_start(MonitorRecorder& r, int rate) {
  r.rate = rate;
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 2};
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(recorder_chunk_frames * recorder_frame_bytes);
  int error = 0;
  r.connection = pa_simple_new(nullptr, "halcyra-test", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "monitor", &format,
                               nullptr, &attr, &error);
  if (!r.connection) {
    r.error = pa_strerror(error);
    return false;
  }
  r.samples.reserve(2 * static_cast<std::size_t>(rate) * 60);
  r.reader = std::thread(record, &r);
  return true;
}

void recorder_stop(MonitorRecorder& r) {
  // Makes a second call harmless, so the destructor can follow an explicit stop.
  if (!r.connection) return;
  r.stop.store(true);
  r.reader.join();
  pa_simple_free(r.connection);
  r.connection = nullptr;
}

MonitorRecorder::~MonitorRecorder() {
  recorder_stop(*this);
}

double recorder_time(const MonitorRecorder& r, std::size_t frame) {
  return r.epoch.load() + static_cast<double>(frame) / r.rate;
}

bool recorder_wait(const MonitorRecorder& r, std::size_t frames, double timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  while (r.frames.load() < frames) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::size_t first_loud_frame(const std::vector<std::int16_t>& s, int threshold) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) > threshold) return i / 2;
  }
  return s.size() / 2;
}

std::size_t last_loud_frame(const std::vector<std::int16_t>& s, int threshold) {
  // Testing before decrementing visits index 0 and skips an empty vector without unsigned
  // wrap-around.
  for (std::size_t i = s.size(); i-- > 0;) {
    if (std::abs(s[i]) > threshold) return i / 2;
  }
  return s.size() / 2;
}

double correlation(const std::vector<std::int16_t>& a, std::size_t a_start, const std::vector<std::int16_t>& b,
                   std::size_t b_start, std::size_t frames) {
  // Ranges are in frames but sizes in samples, hence the doubling; a range past either end scores
  // 0.0.
  if (2 * (a_start + frames) > a.size() || 2 * (b_start + frames) > b.size()) return 0.0;
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    const double x = a[2 * a_start + i];
    const double y = b[2 * b_start + i];
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  // Silence on either side scores 0.0 instead of dividing by zero.
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}
