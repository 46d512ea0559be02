#include "shell/bridge/commands/webview_commands.h"

#include <QJsonArray>
#include <QWebEngineView>

#include "shell/bridge/commands/json_values.h"
#include "shell/bridge/commands/shell_access.h"
#include "shell/bridge/commands/window_commands.h"
#include "shell/window/webview_window.h"

namespace shell::bridge {

const CommandTable& webview_commands() {
    static const CommandTable table{
        {"all",
         [](const ShellCall& call) -> Result<QJsonValue> {
             QJsonArray views;
             for (const std::string& window_label : call.shell.window_labels()) {
                 // One web view a window, labelled like it.
                 const QString label = QString::fromStdString(window_label);
                 views.append(QJsonObject{{"label", label}, {"window_label", label}});
             }
             return views;
         }},
        {"position", on_window([](WebViewWindow& w) { return point(w.view()->pos()); })},
        {"size", on_window([](WebViewWindow& w) { return size(w.view()->size()); })},
        {"toggle_inspector", on_window([](WebViewWindow& w) {
             w.toggle_inspector();
             return QJsonValue::Null;
         })},
    };
    return table;
}

}  // namespace shell::bridge
