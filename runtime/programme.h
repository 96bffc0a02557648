#pragma once

// Appends the show's entries to the timeline, in playing order.
void show_programme_register();

// The scene kind a registered entry plays ("photo_scene", "boot", ...), for the figures benchmarks and
// the test page print; "" past the table's end.
const char* programme_entry_kind(unsigned index);
