#pragma once

#include <optional>
#include <string_view>

namespace shell {

// Where the program's icon is, as far as the session has shown it. Qt picks the icon's protocol
// itself when the first icon is made (and the rule changed between its releases), so the program
// reads it from what the watcher lists rather than from Qt's release.
enum class ItemListing {
    // No icon yet, or one made so lately that its registration may still be on its way.
    Unknown,
    // The watcher listed it: Qt put it on the StatusNotifierItem protocol, and registers it again
    // with a watcher that comes back.
    Listed,
    // Made a while ago and never listed: on the XEmbed tray, or nowhere.
    NotListed,
};

// What the session says about the tray at one moment.
struct TrayHostFacts {
    // The session bus has answered the first questions (who owns the watcher's name, and its
    // IsStatusNotifierHostRegistered); until then the program leaves its window as it is, and
    // the answer follows as a change.
    bool answered = true;
    ItemListing item = ItemListing::Unknown;
    // Someone owns org.kde.StatusNotifierWatcher.
    bool watcher_present = false;
    // Its IsStatusNotifierHostRegistered; nullopt when it could not be read.
    std::optional<bool> host_registered;
    // An XEmbed tray manager is there (X11).
    bool embedded_tray_present = false;
};

// Whether a tray shows the program's icon, so that a hidden window can be brought back from it.
bool tray_host_present(const TrayHostFacts& facts);

// Whether the first icon waits for the session's tray instead of being made now. Where there can
// be no XEmbed tray (Wayland), an icon that Qt does not put on the StatusNotifierItem protocol
// would show nowhere for the whole run, so it waits for a watcher with a host: there every Qt
// release takes that protocol.
bool icon_waits_for_status_notifier(bool embedded_trays_possible, bool watcher_present,
                                    std::optional<bool> host_registered);

// The bus name in an entry of the watcher's RegisteredStatusNotifierItems (or of its
// StatusNotifierItemRegistered): "name" or "name/object/path"; empty for an entry without one.
std::string_view item_bus_name(std::string_view entry);

}  // namespace shell
