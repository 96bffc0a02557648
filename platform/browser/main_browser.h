// What the page's frame loop tells whatever watches the show (the test page's hooks). Main thread.
#pragma once

// Seconds of programme time: the sum of the frame times ticked, the tick under way's included once
// its frame time is known (before the music's beats are delivered to it).
double web_show_clock();
// Whether the programme's clock is held for the music, as the next tick will find it: at the start
// and after a hidden page was shown again, until the music is heard where the programme is.
bool web_show_holding();
