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

}  // namespace shell
