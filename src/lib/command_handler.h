#pragma once

#include "shell/api/command.h"

namespace app {

// The application's own commands, reached through the page bridge once the permission check
// has let the call through. Returns whether the command was recognised.
bool handle_command(shell::AppHandle& app, const shell::Invocation& call);

}  // namespace app
