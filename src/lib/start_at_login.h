#pragma once

#include <string_view>

namespace shell {
class AppHandle;
}

namespace app {

inline constexpr std::string_view kStartAtLoginItem = "start-at-login";

// Turns starting at login on when the session does not start the program now, off otherwise,
// and sets the item's check mark to what the files then say. Errors go to standard error.
void toggle_start_at_login(shell::AppHandle& app);

// Sets the check mark to what the autostart files say now (the user may have changed them).
void refresh_start_at_login_mark(shell::AppHandle& app);

}  // namespace app
