// What only the offscreen display layer offers: reading back the frame just drawn.
#pragma once

// Copies the 1280x720 picture into rgba_top_down (1280*720*4 bytes), rows from the top, opaque as the
// screen shows it. Main thread.
void offscreen_read_frame(unsigned char* rgba_top_down);
