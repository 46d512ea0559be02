#include "lib/main_window.h"

#include "shell/api/app_handle.h"
#include "shell/api/window.h"

namespace app {

void toggle_main_window(shell::AppHandle& app) {
    auto window = app.get_webview_window(kMainWindowLabel);
    if (!window) {
        return;
    }
    // A failed visibility query counts as hidden, so the user still gets the window back.
    if (window->is_visible().value_or(false)) {
        (void)window->hide();
        return;
    }
    (void)window->show();
    (void)window->set_focus();
}

void quit(shell::AppHandle& app) {
    if (app.request_exit(0)) {
        return;
    }
    app.cleanup_before_exit();
    app.exit_process(0);
}

void bring_main_window_back(shell::AppHandle& app) {
    auto window = app.get_webview_window(kMainWindowLabel);
    if (!window) {
        return;
    }
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

}  // namespace app
