#include "shell/tray/tray_host.h"

namespace shell {

bool tray_host_present(const TrayHostFacts& facts) {
    if (!facts.answered) {
        return true;
    }
    const bool host = facts.watcher_present && facts.host_registered.value_or(false);
    switch (facts.item) {
        case ItemListing::Listed:
            return host;
        case ItemListing::NotListed:
            return facts.embedded_tray_present;
        case ItemListing::Unknown:
            break;
    }
    // Either may show it; the listing, or its absence, settles it soon.
    return host || facts.embedded_tray_present;
}

bool icon_waits_for_status_notifier(bool embedded_trays_possible, bool watcher_present,
                                    std::optional<bool> host_registered) {
    return !embedded_trays_possible && !(watcher_present && host_registered.value_or(false));
}

std::string_view item_bus_name(std::string_view entry) {
    return entry.substr(0, entry.find('/'));
}

}  // namespace shell
