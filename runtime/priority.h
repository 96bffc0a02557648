#pragma once

// Asks the scheduler to favour the show; silent when the system refuses.
void raise_priority();
