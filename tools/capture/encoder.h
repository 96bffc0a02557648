// ffmpeg, run as a child with an argument list (never a shell), fed raw frames on its stdin.
#pragma once
#include <string>
#include <vector>

struct Encoder {
  int pid = -1;
  int input = -1;        // write end of ffmpeg's stdin; -1 when none
  std::string log_path;  // ffmpeg's stderr, for the one line we report when it fails
};

std::string encoder_find_ffmpeg();  // full path of ffmpeg on PATH, or empty
// Starts ffmpeg with these arguments (after the program name); with_input gives it a pipe on stdin.
bool encoder_start(Encoder& encoder, const std::string& ffmpeg, const std::vector<std::string>& args,
                   bool with_input, const std::string& log_path);
bool encoder_write(Encoder& encoder, const void* data, size_t size);  // false once ffmpeg has gone
// Closes stdin and waits. Returns an empty string on success, else one line saying why it failed.
std::string encoder_finish(Encoder& encoder);
