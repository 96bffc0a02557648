// The soundtrack's ten instruments, synthesized from fixed recipes: same bytes on every run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ModSample {
  std::string name;           // up to 22 characters, shown in trackers
  std::vector<int8_t> data;   // 8-bit signed PCM, even length
  int volume = 64;            // default volume, 0..64
  int loop_start = 0;         // bytes; with loop_length 0 the sample plays once
  int loop_length = 0;        // bytes, even; 0 = no loop
};

// Slots 1..10 in order; the lengths sum to samples_total_bytes.
std::vector<ModSample> samples_synthesize();

// Bytes of sample data the module carries: its file length less header and six patterns.
inline constexpr int samples_total_bytes = 71310 - 1084 - 6 * 1024;
