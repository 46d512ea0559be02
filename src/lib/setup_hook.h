#pragma once

#include <string_view>

#include "shell/api/result.h"

namespace shell {
class AppHandle;
}

namespace app {

inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kProductName = "Solvarinde Meet";

// Called once when the run loop starts: builds the tray icon and its menu, shows the main
// window if it started hidden and no tray host shows the icon, then attaches the deep-link
// router. The first error stops it.
shell::Result<> setup(shell::AppHandle& app);

}  // namespace app
