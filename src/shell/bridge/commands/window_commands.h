#pragma once

#include <functional>

#include "shell/bridge/commands/command_table.h"

namespace shell {

class WebViewWindow;

namespace bridge {

// The windows' state, their monitors and the maximize toggle.
const CommandTable& window_commands();

// What a command reads from, or does to, one window.
using WindowQuery = std::function<QJsonValue(WebViewWindow&)>;

// A command on the window named by the payload's "label", else on the calling window; fails
// when there is no such window.
ShellHandler on_window(WindowQuery query);

}  // namespace bridge
}  // namespace shell
