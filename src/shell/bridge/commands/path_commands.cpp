#include "shell/bridge/commands/path_commands.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <map>

#include "shell/bridge/commands/json_values.h"

namespace shell::bridge {

namespace {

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

using TextAnswer = Result<QJsonValue> (*)(const QString& text, const QJsonObject& payload);
using TextsAnswer = Result<QJsonValue> (*)(QStringList texts);

// A command on one text field of the payload, which must be there.
ShellHandler on_text(const char* field, TextAnswer answer) {
    return [field, answer](const ShellCall& call) -> Result<QJsonValue> {
        auto text = text_field(call.payload, field);
        if (!text) {
            return failure(text.error());
        }
        return answer(*text, call.payload);
    };
}

// A command on one field of the payload that must be a list of texts.
ShellHandler on_texts(const char* field, TextsAnswer answer) {
    return [field, answer](const ShellCall& call) -> Result<QJsonValue> {
        auto texts = text_list(call.payload, field);
        if (!texts) {
            return failure(texts.error());
        }
        return answer(std::move(*texts));
    };
}

Result<QJsonValue> resolve_directory(const QString& name, const QJsonObject&) {
    auto location = standard_location(name);
    if (!location) {
        return failure(location.error());
    }
    const QString path = QStandardPaths::writableLocation(*location);
    if (path.isEmpty()) {
        return failure("no " + name.toStdString() + " directory on this system");
    }
    return path;
}

Result<QJsonValue> resolve(QStringList parts) {
    QString resolved = QDir::currentPath();
    for (const QString& part : parts) {
        resolved = QDir::isAbsolutePath(part) ? part : resolved + '/' + part;
    }
    return QDir::cleanPath(resolved);
}

Result<QJsonValue> normalize(const QString& path, const QJsonObject&) {
    return path.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(path);
}

Result<QJsonValue> join(QStringList parts) {
    parts.removeAll(QString());
    return parts.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(parts.join('/'));
}

Result<QJsonValue> dirname(const QString& path, const QJsonObject&) {
    return QFileInfo(QDir::cleanPath(path)).path();
}

Result<QJsonValue> extname(const QString& path, const QJsonObject&) {
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot > 0 ? name.mid(dot) : QString();
}

Result<QJsonValue> basename(const QString& path, const QJsonObject& payload) {
    QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const QString extension = payload.value("ext").toString();
    if (!extension.isEmpty() && name.endsWith(extension) && name != extension) {
        name.chop(extension.size());
    }
    return name;
}

Result<QJsonValue> is_absolute(const QString& path, const QJsonObject&) {
    return QDir::isAbsolutePath(path);
}

}  // namespace

const CommandTable& path_commands() {
    static const CommandTable table{
        {"resolve_directory", on_text("directory", resolve_directory)},
        {"resolve", on_texts("paths", resolve)},
        {"normalize", on_text("path", normalize)},
        {"join", on_texts("paths", join)},
        {"dirname", on_text("path", dirname)},
        {"extname", on_text("path", extname)},
        {"basename", on_text("path", basename)},
        {"is_absolute", on_text("path", is_absolute)},
    };
    return table;
}

}  // namespace shell::bridge
