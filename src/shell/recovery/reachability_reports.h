#pragma once

#include <functional>

class QNetworkInformation;
class QObject;

namespace shell::recovery {

// Hands `use` the system's reachability reports on the GUI thread once Qt's backend for them is
// loaded: at once if it already is, later if it still has to be, never where there is none, and
// not once `context` is gone. The backend is loaded once for all windows, only after the system's
// network manager has answered (see ReachabilityBackendLoad), so that a manager that has stopped
// answering cannot freeze the windows. A manager that did not answer is asked again at the next
// call, which for the same `context` replaces the earlier `use`. Called on the GUI thread.
void with_reachability_reports(QObject& context, std::function<void(QNetworkInformation&)> use);

}  // namespace shell::recovery
