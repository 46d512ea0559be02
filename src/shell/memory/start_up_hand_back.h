#pragma once

namespace shell::memory {

// Hands back what start-up no longer needs, called on the GUI thread: the drawings start-up made
// once, emptied at once (Qt's pixmap cache is the GUI's own state), and the heap the start page's
// visit freed, returned to the system on a worker. Returning the heap walks all of it; on a
// large heap that takes tens of milliseconds, for which the window would not answer.
void hand_back_start_up_memory();

}  // namespace shell::memory
