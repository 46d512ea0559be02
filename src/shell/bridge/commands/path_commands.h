#pragma once

#include "shell/bridge/commands/command_table.h"

namespace shell::bridge {

// The user's standard directories and path arithmetic on texts.
const CommandTable& path_commands();

}  // namespace shell::bridge
