// Small ProTracker modules built in the test, and the marks a render of a module reports.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/module_render.h"

struct ModCell {
  int pattern, row, channel;
  bool note;   // a C-3 of the one sample, a looped square wave
  int effect;  // 0x0..0xF
  int param;   // 0x00..0xFF
};

// An "M.K." module of `patterns` 64-row patterns played in `orders`; restart byte 127.
std::vector<std::uint8_t> mod_fixture(int patterns, const std::vector<int>& orders, const std::vector<ModCell>& cells);

struct HeardMark {
  std::size_t frame;  // from the start of playback
  int order, row;
  unsigned x;
};

// Decodes `frames` frames from the render's current position in the player's buffer size,
// returning every mark reported with its frame; the audio goes to `audio` when given.
std::vector<HeardMark> render_marks(ModuleRender& render, std::size_t frames, std::vector<std::int16_t>* audio = nullptr);
