// Beat marks on their way from the audio thread to the sync callback: a queue the audio thread fills
// without blocking, and the notifier thread that makes the sync call when each mark is heard.
#pragma once
#include <cstdint>

#include "player_mark.h"

struct MarkNotifier;

// Main thread: starts the notifier thread, with no sync installed. Null when it cannot be started.
MarkNotifier* notifier_start();
// Main thread: every mark heard from now on calls `proc` on the notifier thread.
void notifier_set_sync(MarkNotifier& notifier, PlayerSyncProc proc);
// Audio thread; never blocks or allocates. Marks are pushed in the order they are heard; a full
// queue drops the mark.
void notifier_push(MarkNotifier& notifier, const PlayerMark& mark);
// Main thread or the exit hook: pending and later marks are dropped, and no sync call begins after
// this returns. Waits at most `timeout` seconds for a call already under way; a call that outlived
// that wait is held, and neither this nor notifier_end waits for it again.
void notifier_disable(MarkNotifier& notifier, double timeout);
// Main thread: ends the thread, waiting at most `timeout` seconds, or not at all for a held call. A
// notifier that ended is freed; one still in a sync call is left to the process's exit.
void notifier_end(MarkNotifier* notifier, double timeout);

std::uint64_t notifier_dropped(const MarkNotifier& notifier);  // marks a full queue dropped; any thread
