#pragma once

#include <string_view>

namespace shell {
class AppHandle;
}

namespace app {

inline constexpr std::string_view kMainWindowLabel = "main";

// Hides the main window when it is visible; otherwise shows it and gives it focus. It does not
// restore a minimised window. Reports nothing.
void toggle_main_window(shell::AppHandle& app);

// Ends the application with status 0.
void quit(shell::AppHandle& app);

// Shows, restores and focuses the main window; for a later launch of the program.
void bring_main_window_back(shell::AppHandle& app);

}  // namespace app
