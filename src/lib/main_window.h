#pragma once

#include <span>
#include <string>
#include <string_view>

namespace shell {
class AppHandle;
struct Config;
}  // namespace shell

namespace app {

inline constexpr std::string_view kMainWindowLabel = "main";

// Hides the main window when it is visible; otherwise shows it and gives it focus. It does not
// restore a minimised window. Without a tray host to bring it back from, it is never hidden:
// it is shown and focused instead.
void toggle_main_window(shell::AppHandle& app);

// Shows and focuses the main window when it is off screen and no tray host shows the icon, so
// that a window the tray cannot bring back is never left hidden.
void keep_main_window_reachable(shell::AppHandle& app);

// Whether the program was started in the tray (--hidden, as the first argument).
bool starts_in_tray(std::span<const std::string> arguments);
// Keeps the main window of `config` off screen at start; the setup shows it after all when no
// tray host is there.
void start_main_window_hidden(shell::Config& config);

// Ends the application with status 0.
void quit(shell::AppHandle& app);

// Shows, restores and focuses the main window; for a later launch of the program.
void bring_main_window_back(shell::AppHandle& app);

}  // namespace app
