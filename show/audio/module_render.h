// Decoding the module with libopenmpt, and finding in the decoded stream where each beat-marked row
// begins. The same code feeds the sound device and the offline checks, so both see one schedule.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct openmpt_module;

constexpr int music_rate = 44100;  // frames per second, 16-bit stereo

// Frames decoded per libopenmpt call. A row's start is placed at the middle of the sub-block in
// which the player's position changed, so it is known to half of this: 16 frames, 0.36 ms.
constexpr std::size_t render_block_frames = 32;

// One E8x command in a row that has just begun. A row with marks on two channels yields two.
struct RenderMark {
  std::size_t frame;   // offset of the row's start in the buffer being rendered, frames
  std::int32_t order;  // position of the row in the order list
  std::int32_t row;
  std::uint32_t x;     // the command's low nibble, 0..15
};

using RenderMarkProc = void (*)(void* user, const RenderMark& mark);

// The rows holding E8x, found once at load, so the audio thread only looks them up.
struct RowMarks {
  std::uint32_t first;  // index into ModuleRender::mark_x
  std::uint32_t count;
};

struct ModuleRender {
  openmpt_module* module = nullptr;        // null when no module is loaded
  std::int32_t rate = music_rate;          // frames per second decoded
  std::vector<std::uint32_t> pattern_base; // per pattern: index of its row 0 in row_marks
  std::vector<RowMarks> row_marks;
  std::vector<std::uint8_t> mark_x;
  std::int32_t order = -1;                 // position as of the end of the last sub-block
  std::int32_t row = -1;
  std::int32_t pattern = -1;
};

// Loads a copy of the module and sets how it sounds and loops. Main thread; false if it is not a
// module libopenmpt can play. Allocates; nothing else here does.
bool module_render_open(ModuleRender& render, const void* data, std::size_t size, std::int32_t rate = music_rate);
void module_render_close(ModuleRender& render);
// Back to order 0, row 0. Main thread, while nothing renders.
void module_render_rewind(ModuleRender& render);

// Decodes `frames` interleaved stereo frames into `out`, reporting every E8x of each row that
// begins inside them. Never allocates or blocks: safe on the audio thread. Past the end of the
// order list the module continues at its restart position, so the whole buffer is always filled.
void module_render_read(ModuleRender& render, std::int16_t* out, std::size_t frames, RenderMarkProc on_mark,
                        void* user);

// Seconds from order 0, row 0 at which each beat-marked row begins, ascending and one per row, up to
// `until_seconds`: what a listener hears the marks at, for runs on a fixed clock. Rewinds the render
// before and leaves it partway; allocates. Main thread, while nothing else renders.
std::vector<double> module_render_mark_times(ModuleRender& render, double until_seconds);
