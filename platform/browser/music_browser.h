// What only the browser's music layer offers to the page's frame loop, and the questions it answers
// for whatever watches the music (the test page's hooks). Main thread only.
#pragma once

// Raises beat_pending for every mark whose row has been heard by now. A page has no thread to wait
// for the moment, so the frame loop asks before each tick.
void web_music_deliver();

// Whether music was started and plays (or is paused): false without sound.
bool web_music_playing();
// Seconds of music heard by now, counted from order 0 row 0 (negative while row 0 is on its way), on
// the AudioContext's output clock. False until the first chunk has started to play.
bool web_music_heard_position(double& seconds);

// The hidden page's pause: the AudioContext stops where it is, and goes on from there.
void web_music_pause();
void web_music_resume();

// A beat as web_music_deliver raises it.
struct WebMusicBeat {
  int order, row;  // the marked row
  double offset;   // seconds into the decoded music at which the row starts
  double due;      // AudioContext seconds at which the row's first frame plays
  double heard;    // AudioContext seconds being heard when the beat was raised
};
using WebMusicBeatWatcher = void (*)(const WebMusicBeat& beat);
// The watcher is called with every beat raised, just before on_music_sync; null (the default) for none.
void web_music_watch_beats(WebMusicBeatWatcher watcher);

// AudioContext seconds being heard now, once the first chunk has started to play; negative before,
// and while the context's clock says nothing about what is heard (starting, suspended, resuming).
double web_music_heard_time();
// AudioContext seconds at which the music's frame 0 plays; negative before the first chunk.
double web_music_start_time();
// Frames of silence the player has played between chunks for want of the next one, up to the
// start of the latest chunk: each chunk's start on the context's clock less where the music alone
// would have put it.
double web_music_dropout_frames();
