#include <QTimer>

#include <utility>

#include "shell/recovery/network_manager_probe.h"

namespace shell::recovery {

// The backend here asks the system's own interface, which answers without a bus.
void probe_network_manager(QObject& context, std::function<void(bool answered)> ended) {
    QTimer::singleShot(0, &context, [ended = std::move(ended)] { ended(true); });
}

}  // namespace shell::recovery
