#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/api/events.h"

namespace shell {
class AppHandle;
class Window;
}  // namespace shell

namespace app {

inline constexpr std::string_view kToggleItem = "toggle";
inline constexpr std::string_view kQuitItem = "quit";

void on_tray_menu(shell::AppHandle& app, std::string_view item_id);
// Only the release of a left click toggles the window.
void on_tray_event(shell::AppHandle& app, const shell::TrayEvent& event);
// Closing the main window ends the application; the window is not merely hidden.
void on_window_event(shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event);
// A later launch of the program: brings the main window back. Its arguments are not read.
void on_handover(shell::AppHandle& app, std::vector<std::string> arguments,
                 std::string working_directory);

}  // namespace app
