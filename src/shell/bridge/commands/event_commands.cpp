#include "shell/bridge/commands/event_commands.h"

#include <optional>

#include "shell/bridge/command_bridge.h"
#include "shell/bridge/commands/json_values.h"
#include "shell/bridge/commands/shell_access.h"

namespace shell::bridge {

namespace {

constexpr char kNoBridge[] = "no bridge for this window";

// Hands the payload's event to the listeners of every window, or of the window labelled
// `target` only.
Result<QJsonValue> emit_event(const ShellCall& call, const std::optional<QString>& target) {
    auto event = text_field(call.payload, "event");
    if (!event) {
        return failure(event.error());
    }
    const std::string carried = json_text(call.payload.value("payload"));
    for (CommandBridge* bridge : call.shell.bridges()) {
        if (!target || QString::fromStdString(bridge->window_label()) == *target) {
            bridge->deliver_event(event->toStdString(), carried);
        }
    }
    return QJsonValue::Null;
}

}  // namespace

Result<QJsonValue> start_listening(const ShellCall& call, const std::string& prefix) {
    auto event = text_field(call.payload, "event");
    if (!event) {
        return failure(event.error());
    }
    CommandBridge* bridge = call.shell.bridge(call.invocation.window_label);
    if (bridge == nullptr) {
        return failure(kNoBridge);
    }
    return bridge->add_listener(prefix + event->toStdString());
}

Result<QJsonValue> stop_listening(const ShellCall& call, const std::string& prefix,
                                  WithoutBridge without_bridge) {
    auto event = text_field(call.payload, "event");
    if (!event) {
        return failure(event.error());
    }
    CommandBridge* bridge = call.shell.bridge(call.invocation.window_label);
    if (bridge == nullptr) {
        if (without_bridge == WithoutBridge::Fail) {
            return failure(kNoBridge);
        }
        return QJsonValue::Null;
    }
    bridge->remove_listener(prefix + event->toStdString(), call.payload.value("id").toInt());
    return QJsonValue::Null;
}

const CommandTable& event_commands() {
    static const CommandTable table{
        {"listen", [](const ShellCall& call) { return start_listening(call, ""); }},
        {"unlisten",
         [](const ShellCall& call) { return stop_listening(call, "", WithoutBridge::Done); }},
        {"emit", [](const ShellCall& call) { return emit_event(call, std::nullopt); }},
        {"emit_to",
         [](const ShellCall& call) -> Result<QJsonValue> {
             auto target = text_field(call.payload, "target");
             if (!target) {
                 return failure(target.error());
             }
             return emit_event(call, *target);
         }},
    };
    return table;
}

}  // namespace shell::bridge
