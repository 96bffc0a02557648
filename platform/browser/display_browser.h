// What only the browser's display layer offers to the page's frame loop. Main thread only.
#pragma once

// The viewer asked to end the show (Esc, or leaving fullscreen); display_esc_down reads it.
extern "C" void web_display_request_end();
// While hidden, the ticks that follow clear and draw into one scissored pixel: the fixed-clock frames
// before the one wanted still run every scene, at almost no drawing cost.
void web_display_hide_frames(bool hidden);
