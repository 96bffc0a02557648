// What only the browser's music layer offers to the page's frame loop. Main thread only.
#pragma once

// Raises beat_pending for every mark whose row has been heard by now. A page has no thread to wait
// for the moment, so the frame loop asks before each tick. The page's record of each beat keeps where
// the programme was: clock, seconds of programme time; position, seconds into the programme's table.
void web_music_deliver(double clock, double position);

// Whether music was started and plays (or is paused): false without sound.
bool web_music_playing();
// Seconds of music heard by now, counted from order 0 row 0 (negative while row 0 is on its way), on
// the AudioContext's output clock. False until the first chunk has started to play.
bool web_music_heard_position(double& seconds);

// The hidden page's pause: the AudioContext stops where it is, and goes on from there.
void web_music_pause();
void web_music_resume();
