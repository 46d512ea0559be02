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
// The tray menu is about to open: its check marks are brought up to date.
void on_tray_menu_opening(shell::AppHandle& app);
// A tray host that goes away leaves no way back to a hidden window: the window is shown.
void on_tray_host_change(shell::AppHandle& app, bool host_present);
// Only the release of a left click toggles the window.
void on_tray_event(shell::AppHandle& app, const shell::TrayEvent& event);
// Closing the main window ends the application; the window is not merely hidden.
void on_window_event(shell::AppHandle& app, shell::Window& window, const shell::WindowEvent& event);
// A later launch of the program: brings the main window back. Its arguments are not read.
void on_handover(shell::AppHandle& app, std::vector<std::string> arguments,
                 std::string working_directory);

}  // namespace app
