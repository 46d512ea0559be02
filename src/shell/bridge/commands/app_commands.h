#pragma once

#include "shell/bridge/commands/command_table.h"

namespace shell::bridge {

// The application's name, version and identity, and listeners of its events.
const CommandTable& app_commands();

}  // namespace shell::bridge
