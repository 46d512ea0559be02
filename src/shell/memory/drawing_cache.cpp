#include "shell/memory/drawing_cache.h"

#include <QPixmapCache>

namespace shell::memory {

void empty_drawing_cache() {
    // Also stops the cache's trimming timer, which runs only while the cache holds something.
    QPixmapCache::clear();
}

}  // namespace shell::memory
