#include "lib/start_at_login.h"

#include <string>

#include "lib/diagnostics.h"
#include "shell/api/app_handle.h"
#include "shell/api/autostart.h"
#include "shell/api/tray.h"

namespace app {

void toggle_start_at_login(shell::AppHandle& app) {
    if (auto on = app.autostart().enabled(); !on) {
        write_stderr_line("[autostart] " + on.error());
    } else if (auto changed = app.autostart().set_enabled(!*on); !changed) {
        write_stderr_line("[autostart] " + changed.error());
    }
    refresh_start_at_login_mark(app);
}

void refresh_start_at_login_mark(shell::AppHandle& app) {
    auto on = app.autostart().enabled();
    if (!on) {
        write_stderr_line("[autostart] " + on.error());
    }
    (void)app.tray().set_menu_item_checked(kStartAtLoginItem, on.value_or(false));
}

}  // namespace app
