#pragma once

#include <string>

#include "shell/bridge/commands/command_table.h"

namespace shell::bridge {

// listen, unlisten, emit and emit_to: page events between the windows.
const CommandTable& event_commands();

// Listens, for the calling document, to the payload's "event" under `prefix`; answers the
// listener's id. Other facilities' events use this with a prefix of their own.
Result<QJsonValue> start_listening(const ShellCall& call, const std::string& prefix);

// How stopping a listener answers when the calling window has no bridge any more: the event
// commands take it as done, other facilities report it.
enum class WithoutBridge { Done, Fail };

// Ends the listener of the payload's "event" (under `prefix`) and "id".
Result<QJsonValue> stop_listening(const ShellCall& call, const std::string& prefix,
                                  WithoutBridge without_bridge);

}  // namespace shell::bridge
