#include "shell/bridge/shell_commands.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineView>

#include <functional>
#include <utility>

#include "shell/api/deep_link.h"
#include "shell/app_runtime.h"
#include "shell/bridge/command_bridge.h"
#include "shell/facility_context.h"
#include "shell/webview_window.h"

namespace shell::bridge {

namespace {

using Handler = std::function<Result<QJsonValue>(const Invocation& call, const QJsonObject&)>;

std::string json_text(const QJsonValue& value) {
    // QJsonDocument holds only arrays and objects: wrap the value and cut the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

QJsonObject payload_object(const std::string& payload_json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(payload_json));
    return document.isObject() ? document.object() : QJsonObject{};
}

void add(FacilityContext& context, const char* name, Handler handler) {
    context.add_command(name, [handler = std::move(handler)](AppHandle&, const Invocation& call,
                                                             const std::vector<Scope>&) {
        auto result = handler(call, payload_object(call.payload_json));
        if (result) {
            call.responder->resolve(json_text(*result));
        } else {
            call.responder->reject(result.error());
        }
    });
}

QJsonObject point(QPoint p) {
    return QJsonObject{{"x", p.x()}, {"y", p.y()}};
}

QJsonObject size(QSize s) {
    return QJsonObject{{"width", s.width()}, {"height", s.height()}};
}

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

// The window a command concerns: the one named by "label", or the calling window.
Result<WebViewWindow*> target_window(AppRuntime& runtime, const Invocation& call,
                                     const QJsonObject& payload) {
    std::string label = call.window_label;
    if (payload.value("label").isString()) {
        label = payload.value("label").toString().toStdString();
    }
    WebViewWindow* window = runtime.find_window(label);
    if (window == nullptr) {
        return failure("window \"" + label + "\" not found");
    }
    return window;
}

Result<QString> text_field(const QJsonObject& payload, const char* name) {
    const QJsonValue value = payload.value(QLatin1String(name));
    if (!value.isString()) {
        return failure(std::string("\"") + name + "\" must be a text");
    }
    return value.toString();
}

Result<QStringList> text_list(const QJsonObject& payload, const char* name) {
    const QJsonValue value = payload.value(QLatin1String(name));
    if (!value.isArray()) {
        return failure(std::string("\"") + name + "\" must be a list of texts");
    }
    QStringList texts;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            return failure(std::string("\"") + name + "\" must be a list of texts");
        }
        texts.append(item.toString());
    }
    return texts;
}

void add_app_commands(FacilityContext& context, AppRuntime& runtime) {
    const PackageInfo& package = runtime.config().package;
    add(context, "app/name",
        [&package](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            return QString::fromStdString(package.product_name);
        });
    add(context, "app/version",
        [&package](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            return QString::fromStdString(package.version_text);
        });
    add(context, "app/identifier",
        [&package](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            return QString::fromStdString(package.identifier);
        });
    add(context, "app/bundle_type",
        [](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
#ifdef __APPLE__
            return QStringLiteral("app");
#else
        // Not built as a bundle on this platform.
        return QJsonValue::Null;
#endif
        });
    add(context, "app/shell_version",
        [](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            return QString::fromLatin1(qVersion());
        });
    add(context, "app/supports_multiple_windows",
        [](const Invocation&, const QJsonObject&) -> Result<QJsonValue> { return true; });
    // Application events travel like page events, under their own prefix.
    add(context, "app/add_listener",
        [](const Invocation& call, const QJsonObject& payload) -> Result<QJsonValue> {
            auto event = text_field(payload, "event");
            CommandBridge* bridge = CommandBridge::for_window(call.window_label);
            if (!event || bridge == nullptr) {
                return failure(event ? "no bridge for this window" : event.error());
            }
            return bridge->add_listener("app:" + event->toStdString());
        });
    add(context, "app/remove_listener",
        [](const Invocation& call, const QJsonObject& payload) -> Result<QJsonValue> {
            auto event = text_field(payload, "event");
            CommandBridge* bridge = CommandBridge::for_window(call.window_label);
            if (!event || bridge == nullptr) {
                return failure(event ? "no bridge for this window" : event.error());
            }
            bridge->remove_listener("app:" + event->toStdString(), payload.value("id").toInt());
            return QJsonValue::Null;
        });
}

void add_event_commands(FacilityContext& context) {
    add(context, "event/listen",
        [](const Invocation& call, const QJsonObject& payload) -> Result<QJsonValue> {
            auto event = text_field(payload, "event");
            if (!event) {
                return failure(event.error());
            }
            CommandBridge* bridge = CommandBridge::for_window(call.window_label);
            if (bridge == nullptr) {
                return failure("no bridge for this window");
            }
            return bridge->add_listener(event->toStdString());
        });
    add(context, "event/unlisten",
        [](const Invocation& call, const QJsonObject& payload) -> Result<QJsonValue> {
            auto event = text_field(payload, "event");
            if (!event) {
                return failure(event.error());
            }
            if (CommandBridge* bridge = CommandBridge::for_window(call.window_label)) {
                bridge->remove_listener(event->toStdString(), payload.value("id").toInt());
            }
            return QJsonValue::Null;
        });
    auto emit_event = [](const QJsonObject& payload,
                         const std::optional<QString>& target) -> Result<QJsonValue> {
        auto event = text_field(payload, "event");
        if (!event) {
            return failure(event.error());
        }
        const std::string carried = json_text(payload.value("payload"));
        for (CommandBridge* bridge : CommandBridge::all()) {
            if (!target || QString::fromStdString(bridge->window_label()) == *target) {
                bridge->deliver_event(event->toStdString(), carried);
            }
        }
        return QJsonValue::Null;
    };
    add(context, "event/emit", [emit_event](const Invocation&, const QJsonObject& payload) {
        return emit_event(payload, std::nullopt);
    });
    add(context, "event/emit_to",
        [emit_event](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto target = text_field(payload, "target");
            if (!target) {
                return failure(target.error());
            }
            return emit_event(payload, *target);
        });
}

Result<QStandardPaths::StandardLocation> standard_location(const QString& name) {
    static const std::map<QString, QStandardPaths::StandardLocation> kLocations{
        {"home", QStandardPaths::HomeLocation},
        {"desktop", QStandardPaths::DesktopLocation},
        {"documents", QStandardPaths::DocumentsLocation},
        {"downloads", QStandardPaths::DownloadLocation},
        {"music", QStandardPaths::MusicLocation},
        {"pictures", QStandardPaths::PicturesLocation},
        {"videos", QStandardPaths::MoviesLocation},
        {"temp", QStandardPaths::TempLocation},
        {"runtime", QStandardPaths::RuntimeLocation},
        {"config", QStandardPaths::GenericConfigLocation},
        {"data", QStandardPaths::GenericDataLocation},
        {"cache", QStandardPaths::GenericCacheLocation},
        {"app_config", QStandardPaths::AppConfigLocation},
        {"app_data", QStandardPaths::AppDataLocation},
        {"app_cache", QStandardPaths::CacheLocation},
    };
    auto found = kLocations.find(name);
    if (found == kLocations.end()) {
        return failure("unknown directory " + name.toStdString());
    }
    return found->second;
}

void add_path_commands(FacilityContext& context) {
    add(context, "path/resolve_directory",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto name = text_field(payload, "directory");
            if (!name) {
                return failure(name.error());
            }
            auto location = standard_location(*name);
            if (!location) {
                return failure(location.error());
            }
            const QString path = QStandardPaths::writableLocation(*location);
            if (path.isEmpty()) {
                return failure("no " + name->toStdString() + " directory on this system");
            }
            return path;
        });
    add(context, "path/resolve",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto parts = text_list(payload, "paths");
            if (!parts) {
                return failure(parts.error());
            }
            QString resolved = QDir::currentPath();
            for (const QString& part : *parts) {
                resolved = QDir::isAbsolutePath(part) ? part : resolved + '/' + part;
            }
            return QDir::cleanPath(resolved);
        });
    add(context, "path/normalize",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto path = text_field(payload, "path");
            if (!path) {
                return failure(path.error());
            }
            return path->isEmpty() ? QStringLiteral(".") : QDir::cleanPath(*path);
        });
    add(context, "path/join",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto parts = text_list(payload, "paths");
            if (!parts) {
                return failure(parts.error());
            }
            parts->removeAll(QString());
            return parts->isEmpty() ? QStringLiteral(".") : QDir::cleanPath(parts->join('/'));
        });
    add(context, "path/dirname",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto path = text_field(payload, "path");
            if (!path) {
                return failure(path.error());
            }
            return QFileInfo(QDir::cleanPath(*path)).path();
        });
    add(context, "path/extname",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto path = text_field(payload, "path");
            if (!path) {
                return failure(path.error());
            }
            const QString name = QFileInfo(QDir::cleanPath(*path)).fileName();
            const qsizetype dot = name.lastIndexOf('.');
            return dot > 0 ? name.mid(dot) : QString();
        });
    add(context, "path/basename",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto path = text_field(payload, "path");
            if (!path) {
                return failure(path.error());
            }
            QString name = QFileInfo(QDir::cleanPath(*path)).fileName();
            const QString extension = payload.value("ext").toString();
            if (!extension.isEmpty() && name.endsWith(extension) && name != extension) {
                name.chop(extension.size());
            }
            return name;
        });
    add(context, "path/is_absolute",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            auto path = text_field(payload, "path");
            if (!path) {
                return failure(path.error());
            }
            return QDir::isAbsolutePath(*path);
        });
}

using WindowQuery = std::function<QJsonValue(WebViewWindow&)>;

void add_window_query(FacilityContext& context, AppRuntime& runtime, const char* name,
                      WindowQuery query) {
    add(context, name,
        [&runtime, query = std::move(query)](const Invocation& call,
                                             const QJsonObject& payload) -> Result<QJsonValue> {
            auto window = target_window(runtime, call, payload);
            if (!window) {
                return failure(window.error());
            }
            return query(**window);
        });
}

void add_window_commands(FacilityContext& context, AppRuntime& runtime) {
    const std::vector<std::pair<const char*, WindowQuery>> queries{
        {"window/is_always_on_top",
         [](WebViewWindow& w) { return bool(w.windowFlags() & Qt::WindowStaysOnTopHint); }},
        {"window/is_closable",
         [](WebViewWindow& w) {
             return bool(w.windowFlags() & Qt::WindowCloseButtonHint) ||
                    !(w.windowFlags() & Qt::CustomizeWindowHint);
         }},
        {"window/is_decorated",
         [](WebViewWindow& w) { return !(w.windowFlags() & Qt::FramelessWindowHint); }},
        {"window/is_enabled", [](WebViewWindow& w) { return w.isEnabled(); }},
        {"window/is_focused", [](WebViewWindow& w) { return w.isActiveWindow(); }},
        {"window/is_fullscreen", [](WebViewWindow& w) { return w.isFullScreen(); }},
        {"window/is_maximizable",
         [](WebViewWindow& w) { return w.maximumSize() != w.minimumSize(); }},
        {"window/is_maximized", [](WebViewWindow& w) { return w.isMaximized(); }},
        {"window/is_minimizable", [](WebViewWindow&) { return true; }},
        {"window/is_minimized", [](WebViewWindow& w) { return w.isMinimized(); }},
        {"window/is_resizable",
         [](WebViewWindow& w) { return w.maximumSize() != w.minimumSize(); }},
        {"window/is_visible", [](WebViewWindow& w) { return w.isVisible(); }},
        {"window/scale_factor", [](WebViewWindow& w) { return w.devicePixelRatioF(); }},
        {"window/inner_position", [](WebViewWindow& w) { return point(w.geometry().topLeft()); }},
        {"window/outer_position",
         [](WebViewWindow& w) { return point(w.frameGeometry().topLeft()); }},
        {"window/inner_size", [](WebViewWindow& w) { return size(w.geometry().size()); }},
        {"window/outer_size", [](WebViewWindow& w) { return size(w.frameGeometry().size()); }},
        {"window/title", [](WebViewWindow& w) { return w.windowTitle(); }},
        {"window/theme",
         [](WebViewWindow& w) {
             const QColor background = w.palette().color(QPalette::Window);
             return QString::fromLatin1(background.lightness() < 128 ? "dark" : "light");
         }},
        {"window/current_monitor", [](WebViewWindow& w) { return monitor(w.screen()); }},
        {"window/primary_monitor",
         [](WebViewWindow&) { return monitor(QGuiApplication::primaryScreen()); }},
        {"window/all_monitors",
         [](WebViewWindow&) {
             QJsonArray screens;
             for (const QScreen* screen : QGuiApplication::screens()) {
                 screens.append(monitor(screen));
             }
             return QJsonValue(screens);
         }},
        {"window/cursor_position", [](WebViewWindow&) { return point(QCursor::pos()); }},
        // Identities of mobile platforms; a desktop window has neither.
        {"window/mobile_activity", [](WebViewWindow&) { return QJsonValue::Null; }},
        {"window/mobile_scene", [](WebViewWindow&) { return QJsonValue::Null; }},
    };
    for (const auto& [name, query] : queries) {
        add_window_query(context, runtime, name, query);
    }
    add(context, "window/monitor_at_point",
        [](const Invocation&, const QJsonObject& payload) -> Result<QJsonValue> {
            const QPoint at(payload.value("x").toInt(), payload.value("y").toInt());
            return monitor(QGuiApplication::screenAt(at));
        });
    add(context, "window/all",
        [&runtime](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            QJsonArray labels;
            for (CommandBridge* bridge : CommandBridge::all()) {
                if (runtime.find_window(bridge->window_label()) != nullptr) {
                    labels.append(QString::fromStdString(bridge->window_label()));
                }
            }
            return labels;
        });
    add_window_query(context, runtime, "window/toggle_maximize", [](WebViewWindow& w) {
        if (w.isMaximized()) {
            w.showNormal();
        } else {
            w.showMaximized();
        }
        return QJsonValue::Null;
    });
}

void add_webview_commands(FacilityContext& context, AppRuntime& runtime) {
    add(context, "webview/all",
        [&runtime](const Invocation&, const QJsonObject&) -> Result<QJsonValue> {
            QJsonArray views;
            for (CommandBridge* bridge : CommandBridge::all()) {
                if (runtime.find_window(bridge->window_label()) != nullptr) {
                    const QString label = QString::fromStdString(bridge->window_label());
                    views.append(QJsonObject{{"label", label}, {"window_label", label}});
                }
            }
            return views;
        });
    add_window_query(context, runtime, "webview/position",
                     [](WebViewWindow& w) { return point(w.view()->pos()); });
    add_window_query(context, runtime, "webview/size",
                     [](WebViewWindow& w) { return size(w.view()->size()); });
    add_window_query(context, runtime, "webview/toggle_inspector", [](WebViewWindow& w) {
        w.toggle_inspector();
        return QJsonValue::Null;
    });
}

}  // namespace

void register_shell_commands(FacilityContext& context, AppRuntime& runtime) {
    add_app_commands(context, runtime);
    add_event_commands(context);
    add_path_commands(context);
    add_window_commands(context, runtime);
    add_webview_commands(context, runtime);
}

}  // namespace shell::bridge
