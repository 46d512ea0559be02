#include "shell/runtime/window_capabilities.h"

#include "shell/fullscreen/full_screen_controller.h"
#include "shell/notifications/notification_permission.h"
#include "shell/recovery/load_recovery.h"
#include "shell/web_page.h"
#include "shell/webview_window.h"

namespace shell {

void attach_window_capabilities(WebViewWindow& window, const Config& config) {
    notifications::settle_notification_permission(*window.page(), config.service_base_url);
    new recovery::LoadRecovery(window, *window.page());
    new fullscreen::FullScreenController(window, config.service_base_url);
}

}  // namespace shell
