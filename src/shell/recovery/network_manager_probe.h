#pragma once

#include <functional>

class QObject;

namespace shell::recovery {

// Asks the system's network manager, without waiting for it, whether it answers, and calls
// `ended(answered)` on the calling thread once it has answered or the call has failed or timed
// out; not at all once `context` is gone. Where Qt's reachability backend does not go through
// a network manager on the system bus, it answers at once.
void probe_network_manager(QObject& context, std::function<void(bool answered)> ended);

}  // namespace shell::recovery
