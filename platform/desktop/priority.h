// The desktop show's scheduling: the process asks to be favoured over the machine's other work.
// Silent and harmless where the system refuses it.
//   priority_linux.cpp  a lower niceness
//   priority_win32.cpp  the high priority class
#pragma once

// Main thread, first thing: threads started later (the sound ones) inherit it.
void raise_priority();
