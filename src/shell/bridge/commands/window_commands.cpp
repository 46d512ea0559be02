#include "shell/bridge/commands/window_commands.h"

#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPalette>
#include <QScreen>

#include <utility>

#include "shell/bridge/commands/json_values.h"
#include "shell/bridge/commands/shell_access.h"
#include "shell/window/webview_window.h"

namespace shell::bridge {

namespace {

QJsonValue monitor(const QScreen* screen) {
    if (screen == nullptr) {
        return QJsonValue::Null;
    }
    return QJsonObject{
        {"name", screen->name()},
        {"position", point(screen->geometry().topLeft())},
        {"size", size(screen->geometry().size())},
        {"work_area", QJsonObject{{"position", point(screen->availableGeometry().topLeft())},
                                  {"size", size(screen->availableGeometry().size())}}},
        {"scale_factor", screen->devicePixelRatio()}};
}

// A window that may be resized may also be maximized.
QJsonValue is_resizable(WebViewWindow& w) {
    return w.maximumSize() != w.minimumSize();
}

}  // namespace

ShellHandler on_window(WindowQuery query) {
    return [query = std::move(query)](const ShellCall& call) -> Result<QJsonValue> {
        std::string label = call.invocation.window_label;
        if (call.payload.value("label").isString()) {
            label = call.payload.value("label").toString().toStdString();
        }
        WebViewWindow* window = call.shell.window(label);
        if (window == nullptr) {
            return failure("window \"" + label + "\" not found");
        }
        return query(*window);
    };
}

const CommandTable& window_commands() {
    static const CommandTable table{
        {"is_always_on_top", on_window([](WebViewWindow& w) {
             return bool(w.windowFlags() & Qt::WindowStaysOnTopHint);
         })},
        {"is_closable", on_window([](WebViewWindow& w) {
             return bool(w.windowFlags() & Qt::WindowCloseButtonHint) ||
                    !(w.windowFlags() & Qt::CustomizeWindowHint);
         })},
        {"is_decorated",
         on_window([](WebViewWindow& w) { return !(w.windowFlags() & Qt::FramelessWindowHint); })},
        {"is_enabled", on_window([](WebViewWindow& w) { return w.isEnabled(); })},
        {"is_focused", on_window([](WebViewWindow& w) { return w.isActiveWindow(); })},
        {"is_fullscreen", on_window([](WebViewWindow& w) { return w.isFullScreen(); })},
        {"is_maximizable", on_window(is_resizable)},
        {"is_maximized", on_window([](WebViewWindow& w) { return w.isMaximized(); })},
        {"is_minimizable", on_window([](WebViewWindow&) { return true; })},
        {"is_minimized", on_window([](WebViewWindow& w) { return w.isMinimized(); })},
        {"is_resizable", on_window(is_resizable)},
        {"is_visible", on_window([](WebViewWindow& w) { return w.isVisible(); })},
        {"scale_factor", on_window([](WebViewWindow& w) { return w.devicePixelRatioF(); })},
        {"inner_position",
         on_window([](WebViewWindow& w) { return point(w.geometry().topLeft()); })},
        {"outer_position",
         on_window([](WebViewWindow& w) { return point(w.frameGeometry().topLeft()); })},
        {"inner_size", on_window([](WebViewWindow& w) { return size(w.geometry().size()); })},
        {"outer_size", on_window([](WebViewWindow& w) { return size(w.frameGeometry().size()); })},
        {"title", on_window([](WebViewWindow& w) { return w.windowTitle(); })},
        {"theme", on_window([](WebViewWindow& w) {
             const QColor background = w.palette().color(QPalette::Window);
             return QString::fromLatin1(background.lightness() < 128 ? "dark" : "light");
         })},
        {"current_monitor", on_window([](WebViewWindow& w) { return monitor(w.screen()); })},
        {"primary_monitor",
         on_window([](WebViewWindow&) { return monitor(QGuiApplication::primaryScreen()); })},
        {"all_monitors", on_window([](WebViewWindow&) {
             QJsonArray screens;
             for (const QScreen* screen : QGuiApplication::screens()) {
                 screens.append(monitor(screen));
             }
             return QJsonValue(screens);
         })},
        {"cursor_position", on_window([](WebViewWindow&) { return point(QCursor::pos()); })},
        // Identities of mobile platforms; a desktop window has neither.
        {"mobile_activity", on_window([](WebViewWindow&) { return QJsonValue::Null; })},
        {"mobile_scene", on_window([](WebViewWindow&) { return QJsonValue::Null; })},
        {"monitor_at_point",
         [](const ShellCall& call) -> Result<QJsonValue> {
             const QPoint at(call.payload.value("x").toInt(), call.payload.value("y").toInt());
             return monitor(QGuiApplication::screenAt(at));
         }},
        {"all",
         [](const ShellCall& call) -> Result<QJsonValue> {
             QJsonArray labels;
             for (const std::string& label : call.shell.window_labels()) {
                 labels.append(QString::fromStdString(label));
             }
             return labels;
         }},
        {"toggle_maximize", on_window([](WebViewWindow& w) {
             if (w.isMaximized()) {
                 w.showNormal();
             } else {
                 w.showMaximized();
             }
             return QJsonValue::Null;
         })},
    };
    return table;
}

}  // namespace shell::bridge
