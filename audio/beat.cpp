/*
 * Holds the beat flag, atomic because on_music_sync may run on another thread.
 */
#include "audio/beat.h"

std::atomic<std::int32_t> beat_pending{0};
