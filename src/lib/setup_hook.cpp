#include "lib/setup_hook.h"

#include "config/build_settings.h"
#include "lib/deep_link_router.h"
#include "lib/diagnostics.h"
#include "lib/handlers.h"
#include "lib/main_window.h"
#include "lib/start_at_login.h"
#include "lib/tray_image.h"
#include "shell/api/app_handle.h"
#include "shell/api/autostart.h"
#include "shell/api/deep_link.h"
#include "shell/api/tray.h"

namespace app {

shell::Result<> setup(shell::AppHandle& app) {
    shell::TrayFacility& tray = app.tray();

    auto toggle = tray.create_menu_item(std::string(kToggleItem), "Show / hide", true);
    if (!toggle) {
        return shell::failure(toggle.error());
    }
    auto start_at_login = app.autostart().enabled();
    if (!start_at_login) {
        write_stderr_line("[autostart] " + start_at_login.error());
    }
    auto start_at_login_item = tray.create_check_menu_item(
        std::string(kStartAtLoginItem), "Start at login", start_at_login.value_or(false));
    if (!start_at_login_item) {
        return shell::failure(start_at_login_item.error());
    }
    auto quit_item = tray.create_menu_item(std::string(kQuitItem), "Quit Solvarinde", true);
    if (!quit_item) {
        return shell::failure(quit_item.error());
    }
    auto menu = tray.create_menu({*toggle, *start_at_login_item, *quit_item});
    if (!menu) {
        return shell::failure(menu.error());
    }
    auto image = tray.decode_png(tray_image_png());
    if (!image) {
        return shell::failure(image.error());
    }
    shell::TrayIconSettings settings;
    settings.id = std::string(kTrayId);
    settings.icon = *image;
    settings.icon_is_template = true;
    settings.tooltip = std::string(kProductName);
    settings.menu = *menu;
    settings.menu_on_left_click = false;
    settings.on_menu_event = on_tray_menu;
    settings.on_tray_event = on_tray_event;
    settings.on_host_change = on_tray_host_change;
    settings.on_menu_opening = on_tray_menu_opening;
    if (auto created = tray.create_tray_icon(std::move(settings)); !created) {
        return shell::failure(created.error());
    }
    // A start in the tray with no tray to show the icon would leave the window out of reach.
    keep_main_window_reachable(app);

    app.deep_link().on_open_url([&app](std::span<const url::Url> urls) {
        route_deep_links(app, urls, config::service_base_url, write_stderr_line);
    });
    return {};
}

}  // namespace app
