#include "lib/main_window.h"

#include "lib/diagnostics.h"
#include "shell/api/app_handle.h"
#include "shell/api/autostart.h"
#include "shell/api/config.h"
#include "shell/api/tray.h"
#include "shell/api/window.h"

namespace app {

void toggle_main_window(shell::AppHandle& app) {
    auto window = app.get_webview_window(kMainWindowLabel);
    if (!window) {
        return;
    }
    // A failed visibility query counts as hidden, so the user still gets the window back.
    if (window->is_visible().value_or(false)) {
        if (app.tray().host_present()) {
            (void)window->hide();
            return;
        }
        write_stderr_line("[tray] no tray host shows the icon: the window stays on screen");
    }
    (void)window->show();
    (void)window->set_focus();
}

void keep_main_window_reachable(shell::AppHandle& app) {
    auto window = app.get_webview_window(kMainWindowLabel);
    if (!window || window->is_visible().value_or(false) || app.tray().host_present()) {
        return;
    }
    write_stderr_line("[tray] no tray host shows the icon: the window is shown");
    (void)window->show();
    (void)window->set_focus();
}

bool starts_in_tray(std::span<const std::string> arguments) {
    return arguments.size() >= 2 && arguments[1] == shell::kHiddenArgument;
}

void start_main_window_hidden(shell::Config& config) {
    for (shell::WindowConfig& window : config.windows) {
        if (window.label == kMainWindowLabel) {
            window.visible = false;
        }
    }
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
