#pragma once

#include <string>
#include <vector>

#include "shell/bridge/commands/shell_access.h"

namespace shell {

class FacilityContext;

namespace bridge {

class WindowBridges;

// Registers the window shell's own commands: application information, events, paths, the
// window and web-view queries, the inspector and maximize toggles. Granted commands of these
// facilities (and of the menu, tray, image and resources ones) without a handler here answer
// "not found".
void add_shell_commands(FacilityContext& context, const WindowBridges& windows);

// The commands of one facility that have a handler, named without the facility's prefix.
struct HandledCommands {
    std::string facility;
    std::vector<std::string> commands;
};

// What add_shell_commands registers, facility by facility: what the page API offers.
std::vector<HandledCommands> shell_command_names();

}  // namespace bridge
}  // namespace shell
