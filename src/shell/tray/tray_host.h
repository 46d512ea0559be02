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

// How Qt picks the icon's protocol when the first icon is made. The rule changed between
// releases; both were tried against a watcher without a host.
enum class StatusNotifierRule {
    // Qt 6.4: the StatusNotifierItem only when the watcher has a host registered.
    WatcherWithHost,
    // Qt 6.8: the StatusNotifierItem whenever a watcher is there, host or not.
    AnyWatcher,
};

// The rule of Qt `major`.`minor`, the release the program runs on.
StatusNotifierRule status_notifier_rule(int major, int minor);

// Whether Qt puts the first icon on the StatusNotifierItem protocol, given the session at that
// moment.
bool item_goes_on_status_notifier(StatusNotifierRule rule, bool watcher_present,
                                  std::optional<bool> host_registered);

// Whether the first icon waits for the session's tray instead of being made now. An icon that
// Qt does not put on the StatusNotifierItem protocol goes to the XEmbed tray, for the whole run;
// where there can be none (Wayland), it would show nowhere, so it waits until Qt would take the
// StatusNotifierItem protocol: a watcher comes (with a host, as the release's rule wants).
bool icon_waits_for_status_notifier(StatusNotifierRule rule, bool embedded_trays_possible,
                                    bool watcher_present, std::optional<bool> host_registered);

}  // namespace shell
