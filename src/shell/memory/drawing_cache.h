#pragma once

namespace shell::memory {

// Empties Qt's cache of drawn pixmaps. Start-up draws the window icon once for the window
// system, and Qt keeps a copy in that cache; for as long as the cache holds anything, Qt trims
// it on a timer every 10 to 30 seconds, which wakes the otherwise idle program. Nothing draws
// those copies again (a later drawing fills the cache anew and is trimmed the same way).
void empty_drawing_cache();

}  // namespace shell::memory
