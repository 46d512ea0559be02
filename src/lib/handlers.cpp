#include "lib/handlers.h"

#include "lib/main_window.h"
#include "lib/start_at_login.h"
#include "shell/api/window.h"

namespace app {

void on_tray_menu(shell::AppHandle& app, std::string_view item_id) {
    if (item_id == kQuitItem) {
        quit(app);
    } else if (item_id == kToggleItem) {
        toggle_main_window(app);
    } else if (item_id == kStartAtLoginItem) {
        toggle_start_at_login(app);
    }
}

void on_tray_menu_opening(shell::AppHandle& app) {
    refresh_start_at_login_mark(app);
}

void on_tray_host_change(shell::AppHandle& app, bool host_present) {
    if (!host_present) {
        keep_main_window_reachable(app);
    }
}

void on_tray_event(shell::AppHandle& app, const shell::TrayEvent& event) {
    if (event.kind == shell::TrayEvent::Kind::Click && event.button == shell::MouseButton::Left &&
        event.state == shell::ButtonState::Up) {
        toggle_main_window(app);
    }
}

void on_window_event(shell::AppHandle& app, shell::Window& window,
                     const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEventKind::CloseRequested &&
        window.label() == kMainWindowLabel) {
        quit(app);
    }
}

void on_handover(shell::AppHandle& app, std::vector<std::string>, std::string) {
    bring_main_window_back(app);
}

}  // namespace app
