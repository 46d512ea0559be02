#include "shell/runtime/window_capabilities.h"

#include <QPointer>

#include "shell/assets/asset_scheme.h"
#include "shell/capture/window_capture.h"
#include "shell/clipboard/clipboard_access.h"
#include "shell/context_menu/context_menu.h"
#include "shell/fullscreen/full_screen_controller.h"
#include "shell/memory/start_page_memory.h"
#include "shell/navigation/history_navigation.h"
#include "shell/network_auth/page_sign_in.h"
#include "shell/network_auth/certificate_errors.h"
#include "shell/network_auth/client_certificates.h"
#include "shell/notifications/notification_permission.h"
#include "shell/page_recovery/page_recovery.h"
#include "shell/recovery/load_recovery.h"
#include "shell/screencast/window_screencast.h"
#include "shell/spelling/spell_check.h"
#include "shell/tray/qt_tray.h"
#include "shell/window/web_page.h"
#include "shell/window/webview_window.h"

namespace shell {

namespace {

// The tray's tooltip says whether `window` may be sharing the screen.
capture::SharingIndicator tray_note(QtTray* tray, WebViewWindow& window) {
    return [tray = QPointer<QtTray>(tray), owner = &window](const QString& note) {
        if (tray) {
            tray->set_tooltip_note(owner, note);
        }
    };
}

// The context menu of `window`: the inspector where its configuration enables it, and adding a
// word where the user's words reach the engine.
context_menu::MenuOptions menu_options(const WebViewWindow& window, const Config& config) {
    context_menu::MenuOptions options;
    for (const WindowConfig& window_config : config.windows) {
        if (window_config.label == window.label()) {
            options.inspect = window_config.devtools;
        }
    }
    if (spelling::user_words_apply()) {
        options.add_word = spelling::add_user_word;
    }
    return options;
}

}  // namespace

void attach_window_capabilities(WebViewWindow& window, const Config& config, QtTray* tray) {
    WebPage& page = *window.page();
    const QString product_name = QString::fromStdString(config.package.product_name);
    // Capture first: its queue of media requests follows the page's documents right after the
    // page's own tracking.
    capture::attach_capture(window, config.service_base_url, product_name, tray_note(tray, window));
    screencast::attach_screencast(window, config.service_base_url, product_name,
                                  tray_note(tray, window));
    notifications::attach_notification_permission(page, config.service_base_url);
    new recovery::LoadRecovery(window, page);
    new memory::StartPageMemory(page, assets::asset_origin().toStdString());
    new fullscreen::FullScreenController(window, config.service_base_url);
    new page_recovery::PageRecovery(window, page, config.service_base_url, product_name);
    clipboard::attach_clipboard(page, config.service_base_url);
    new navigation::HistoryNavigation(window, config.service_base_url);
    new network_auth::PageSignIn(window, page, product_name);
    context_menu::attach_context_menu(window, menu_options(window, config));
    network_auth::attach_certificate_errors(page, product_name);
    network_auth::attach_client_certificates(window, page);
}

}  // namespace shell
