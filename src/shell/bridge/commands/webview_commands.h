#pragma once

#include "shell/bridge/commands/command_table.h"

namespace shell::bridge {

// The web views (one a window): where they are, how large, and the inspector toggle.
const CommandTable& webview_commands();

}  // namespace shell::bridge
