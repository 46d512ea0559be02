#include "shell/bridge/shell_commands.h"

#include <array>
#include <memory>
#include <utility>

#include "shell/bridge/commands/app_commands.h"
#include "shell/bridge/commands/event_commands.h"
#include "shell/bridge/commands/json_values.h"
#include "shell/bridge/commands/path_commands.h"
#include "shell/bridge/commands/shell_access.h"
#include "shell/bridge/commands/webview_commands.h"
#include "shell/bridge/commands/window_commands.h"
#include "shell/facilities/facility_context.h"

namespace shell::bridge {

namespace {

struct CommandGroup {
    const char* facility;
    const CommandTable& commands;
};

std::array<CommandGroup, 5> command_groups() {
    return {{
        {"app", app_commands()},
        {"event", event_commands()},
        {"path", path_commands()},
        {"window", window_commands()},
        {"webview", webview_commands()},
    }};
}

// The facility command that reads the call's payload, runs `handler` and answers with its
// result.
FacilityCommand answering(std::shared_ptr<ShellAccess> shell, ShellHandler handler) {
    return [shell = std::move(shell), handler = std::move(handler)](
               AppHandle&, const Invocation& call, const std::vector<Scope>&) {
        const QJsonObject payload = payload_object(call.payload_json);
        auto result = handler(ShellCall{*shell, call, payload});
        if (result) {
            call.responder->resolve(json_text(*result));
        } else {
            call.responder->reject(result.error());
        }
    };
}

}  // namespace

void add_shell_commands(FacilityContext& context, const WindowBridges& windows) {
    auto shell = std::make_shared<ShellAccess>(context.config().package, windows);
    for (const CommandGroup& group : command_groups()) {
        for (const ShellCommand& command : group.commands) {
            context.add_command(std::string(group.facility) + '/' + command.name,
                                answering(shell, command.handler));
        }
    }
}

std::vector<HandledCommands> shell_command_names() {
    std::vector<HandledCommands> names;
    for (const CommandGroup& group : command_groups()) {
        HandledCommands& handled = names.emplace_back(HandledCommands{group.facility, {}});
        for (const ShellCommand& command : group.commands) {
            handled.commands.emplace_back(command.name);
        }
    }
    return names;
}

}  // namespace shell::bridge
