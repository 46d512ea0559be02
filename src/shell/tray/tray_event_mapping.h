#pragma once

#include <QSystemTrayIcon>

#include <optional>

#include "shell/api/events.h"

namespace shell {

// Qt reports activations rather than raw button events: a trigger is a completed left click
// (button released), the context reason a right click, and so on.
std::optional<TrayEvent> tray_event_from(QSystemTrayIcon::ActivationReason reason);

}  // namespace shell
