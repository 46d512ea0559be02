#include "shell/tray/tray_host.h"

namespace shell {

bool tray_host_present(const TrayHostFacts& facts) {
    if (!facts.item_on_status_notifier) {
        // Qt never moves an XEmbed icon to a watcher that appears later.
        return facts.embedded_tray_present;
    }
    // Qt registers the item again with a watcher that restarts, so only the host counts.
    return facts.watcher_present && facts.host_registered.value_or(false);
}

StatusNotifierRule status_notifier_rule(int major, int minor) {
    return major > 6 || (major == 6 && minor >= 8) ? StatusNotifierRule::AnyWatcher
                                                   : StatusNotifierRule::WatcherWithHost;
}

bool item_goes_on_status_notifier(StatusNotifierRule rule, bool watcher_present,
                                  std::optional<bool> host_registered) {
    if (!watcher_present) {
        return false;
    }
    return rule == StatusNotifierRule::AnyWatcher || host_registered.value_or(false);
}

bool icon_waits_for_status_notifier(StatusNotifierRule rule, bool embedded_trays_possible,
                                    bool watcher_present, std::optional<bool> host_registered) {
    return !embedded_trays_possible &&
           !item_goes_on_status_notifier(rule, watcher_present, host_registered);
}

}  // namespace shell
