// ffmpeg, run as a child with an argument list (never a shell), fed raw frames on its stdin.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Frames wait here between the renderer and ffmpeg's pipe, so that drawing the next frame overlaps
// ffmpeg taking the last: with one buffer the renderer would stall on every write while ffmpeg reads.
constexpr int encoder_frames_in_flight = 3;

struct Encoder {
  int pid = -1;
  int input = -1;        // write end of ffmpeg's stdin; -1 when none
  std::string log_path;  // ffmpeg's stderr, for the one line we report when it fails

  // The frame queue, once encoder_start_frames has run; guarded by lock.
  std::vector<unsigned char> frames[encoder_frames_in_flight];
  int first_full = 0, full = 0;  // ring of buffers handed over and not yet written
  int lent = 0;                  // buffers after those, given out by encoder_next_frame and not yet handed over
  bool closing = false, broken = false;
  std::mutex lock;
  std::condition_variable changed;
  std::thread writer;
};

std::string encoder_find_ffmpeg();  // full path of ffmpeg on PATH, or empty
// Starts ffmpeg with these arguments (after the program name); with_input gives it a pipe on stdin.
bool encoder_start(Encoder& encoder, const std::string& ffmpeg, const std::vector<std::string>& args,
                   bool with_input, const std::string& log_path);
bool encoder_write(Encoder& encoder, const void* data, size_t size);  // false once ffmpeg has gone
// Frames of frame_bytes each, written to ffmpeg's stdin by a thread of the encoder's own. Main thread:
// encoder_next_frame waits for a free buffer (null once ffmpeg has gone); fill it, then hand it over
// with encoder_submit_frame. Buffers are handed over in the order they were given out, and more than
// one may be out at a time (one filling while the one before is handed over).
void encoder_start_frames(Encoder& encoder, size_t frame_bytes);
unsigned char* encoder_next_frame(Encoder& encoder);
void encoder_submit_frame(Encoder& encoder);
// Writes what is queued, closes stdin and waits. Returns an empty string on success, else one line saying why it failed.
std::string encoder_finish(Encoder& encoder);
