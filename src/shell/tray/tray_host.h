#pragma once

#include <optional>

namespace shell {

// What the session says about the tray at one moment.
struct TrayHostFacts {
    // Qt put the icon on the StatusNotifierItem protocol; it decides this once, when the first
    // icon is made, and otherwise uses the XEmbed tray.
    bool item_on_status_notifier = false;
    // Someone owns org.kde.StatusNotifierWatcher.
    bool watcher_present = false;
    // Its IsStatusNotifierHostRegistered; nullopt when it could not be read.
    std::optional<bool> host_registered;
    // An XEmbed tray manager is there (meaningful only for an XEmbed icon).
    bool embedded_tray_present = false;
};

// Whether a tray shows the program's icon, so that a hidden window can be brought back from it.
bool tray_host_present(const TrayHostFacts& facts);

}  // namespace shell
