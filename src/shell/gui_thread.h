#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "shell/api/result.h"

namespace shell {

// Runs `work` on the GUI thread and returns its result. Called on the GUI thread it runs at
// once; from any other thread it is queued and the caller waits. If the event loop drops the
// work (the application is ending), the caller gets an error instead of waiting for ever.
template <class T>
Result<T> on_gui_thread(std::function<Result<T>()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return failure("the application is not running");
    }
    if (QThread::currentThread() == app->thread()) {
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
        QMetaObject::invokeMethod(
            app,
            [work = std::move(work), completion] {
                Result<T> value = work();
                std::lock_guard lock(completion->outcome->mutex);
                completion->outcome->value = std::move(value);
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(outcome->mutex);
    outcome->settled.wait(lock, [&] { return outcome->finished; });
    if (!outcome->value) {
        return failure("the event loop has ended");
    }
    return std::move(*outcome->value);
}

}  // namespace shell
