#pragma once

// Appends the show's entries to the timeline, in playing order.
void show_programme_register();
