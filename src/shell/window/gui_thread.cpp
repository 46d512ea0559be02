#include "shell/window/gui_thread.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace shell::gui_thread {

namespace {

struct Gate {
    std::mutex mutex;
    QObject* receiver = nullptr;
    QThread* thread = nullptr;
};

Gate& gate() {
    static Gate instance;
    return instance;
}

}  // namespace

void open(QObject* receiver) {
    std::lock_guard lock(gate().mutex);
    gate().receiver = receiver;
    gate().thread = receiver->thread();
}

void close() {
    std::lock_guard lock(gate().mutex);
    gate().receiver = nullptr;
    gate().thread = nullptr;
}

bool post(std::function<void()> work) {
    std::lock_guard lock(gate().mutex);
    if (gate().receiver == nullptr) {
        return false;
    }
    // Under the lock: close() cannot return, and so the receiver cannot go, meanwhile.
    QMetaObject::invokeMethod(gate().receiver, std::move(work), Qt::QueuedConnection);
    return true;
}

bool is_current() {
    std::lock_guard lock(gate().mutex);
    return gate().thread != nullptr && QThread::currentThread() == gate().thread;
}

}  // namespace shell::gui_thread
