#include "shell/bridge/commands/app_commands.h"

#include <QtGlobal>

#include "shell/bridge/commands/event_commands.h"
#include "shell/bridge/commands/shell_access.h"

namespace shell::bridge {

namespace {

// Application events travel like page events, under their own prefix.
constexpr char kAppEvents[] = "app:";

}  // namespace

const CommandTable& app_commands() {
    static const CommandTable table{
        {"name",
         [](const ShellCall& call) -> Result<QJsonValue> {
             return QString::fromStdString(call.shell.package().product_name);
         }},
        {"version",
         [](const ShellCall& call) -> Result<QJsonValue> {
             return QString::fromStdString(call.shell.package().version_text);
         }},
        {"identifier",
         [](const ShellCall& call) -> Result<QJsonValue> {
             return QString::fromStdString(call.shell.package().identifier);
         }},
        {"bundle_type",
         [](const ShellCall&) -> Result<QJsonValue> {
#ifdef __APPLE__
             return QStringLiteral("app");
#else
             // Not built as a bundle on this platform.
             return QJsonValue::Null;
#endif
         }},
        {"shell_version",
         [](const ShellCall&) -> Result<QJsonValue> { return QString::fromLatin1(qVersion()); }},
        {"supports_multiple_windows", [](const ShellCall&) -> Result<QJsonValue> { return true; }},
        {"add_listener", [](const ShellCall& call) { return start_listening(call, kAppEvents); }},
        {"remove_listener",
         [](const ShellCall& call) {
             return stop_listening(call, kAppEvents, WithoutBridge::Fail);
         }},
    };
    return table;
}

}  // namespace shell::bridge
