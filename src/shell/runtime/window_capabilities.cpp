#include "shell/runtime/window_capabilities.h"

#include <QPointer>

#include "shell/assets/asset_scheme.h"
#include "shell/capture/screen_share_controller.h"
#include "shell/fullscreen/full_screen_controller.h"
#include "shell/memory/start_page_memory.h"
#include "shell/notifications/notification_permission.h"
#include "shell/recovery/load_recovery.h"
#include "shell/tray/qt_tray.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell {

void attach_window_capabilities(WebViewWindow& window, const Config& config, QtTray* tray) {
    notifications::settle_notification_permission(*window.page(), config.service_base_url);
    new recovery::LoadRecovery(window, *window.page());
    new memory::StartPageMemory(*window.page(), assets::asset_origin().toStdString());
    new fullscreen::FullScreenController(window, config.service_base_url);
    new capture::ScreenShareController(
        window, config.service_base_url, QString::fromStdString(config.package.product_name),
        [tray = QPointer<QtTray>(tray), owner = &window](const QString& note) {
            if (tray) {
                tray->set_tooltip_note(owner, note);
            }
        });
}

}  // namespace shell
