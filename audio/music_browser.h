// What only the browser's music layer offers to the page's frame loop. Main thread only.
#pragma once

// Raises beat_pending for every mark whose row has been heard by now. A page has no thread to wait
// for the moment, so the frame loop asks before each tick.
void web_music_deliver();
