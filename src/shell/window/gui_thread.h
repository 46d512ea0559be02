#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/api/result.h"

namespace shell {

// The one way work reaches the GUI thread from elsewhere. Posting and closing exclude each
// other, so no work can be posted to an application object that is being destroyed: the
// runtime closes the gate before it tears anything down.
namespace gui_thread {

// GUI thread: from now on work goes to `receiver`, which lives on the GUI thread.
void open(QObject* receiver);
// GUI thread: no more work is taken. Work already queued is dropped with the receiver.
void close();
// Any thread: queues `work` for the GUI thread; false once the gate is closed.
bool post(std::function<void()> work);
// True on the thread that runs the GUI, while the gate is open.
bool is_current();

}  // namespace gui_thread

// Runs `work` on the GUI thread and returns its result. Called on the GUI thread it runs at
// once; from any other thread it is queued and the caller waits. If the work is dropped (the
// application is ending), the caller gets an error instead of waiting for ever.
template <class T>
Result<T> on_gui_thread(std::function<Result<T>()> work) {
    if (gui_thread::is_current()) {
        return work();
    }

    struct Outcome {
        std::mutex mutex;
        std::condition_variable settled;
        std::optional<Result<T>> value;
        bool finished = false;
    };
    // Destroyed together with the queued call, whether it ran or was discarded.
    struct Completion {
        std::shared_ptr<Outcome> outcome;
        ~Completion() {
            std::lock_guard lock(outcome->mutex);
            outcome->finished = true;
            outcome->settled.notify_all();
        }
    };

    auto outcome = std::make_shared<Outcome>();
    {
        auto completion = std::make_shared<Completion>(outcome);
        const bool posted = gui_thread::post([work = std::move(work), completion] {
            Result<T> value = work();
            std::lock_guard lock(completion->outcome->mutex);
            completion->outcome->value = std::move(value);
        });
        if (!posted) {
            return failure("the application is not running");
        }
    }
    std::unique_lock lock(outcome->mutex);
    outcome->settled.wait(lock, [&] { return outcome->finished; });
    if (!outcome->value) {
        return failure("the event loop has ended");
    }
    return std::move(*outcome->value);
}

}  // namespace shell
