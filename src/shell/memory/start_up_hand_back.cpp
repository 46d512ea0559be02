#include "shell/memory/start_up_hand_back.h"

#include <QThreadPool>

#include "shell/memory/drawing_cache.h"
#include "shell/memory/free_heap.h"

namespace shell::memory {

void hand_back_start_up_memory() {
    empty_drawing_cache();
    // A worker of Qt's shared pool: nothing waits for it, and the process may end while it runs
    // (the system takes all the memory back then anyway).
    QThreadPool::globalInstance()->start(&return_free_heap);
}

}  // namespace shell::memory
