// A beat mark as the player hands it on: stamped on the audio thread, queued by the notifier, and
// given to the sync call when its row is heard.
#pragma once
#include <cstdint>

struct PlayerMark {
  double due;          // player_clock() seconds at which the row is heard
  std::int32_t order;  // where the row stands in the order list
  std::int32_t row;
  std::uint32_t x;     // the E8x command's x, 0..15
};

// Called on the notifier thread as the mark's row is heard; the mark is the caller's only for the call.
using PlayerSyncProc = void (*)(const PlayerMark& mark);
