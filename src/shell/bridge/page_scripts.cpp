#include "shell/bridge/page_scripts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "shell/bridge/shell_commands.h"

namespace shell::bridge {

namespace {

QByteArray read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

constexpr char kPlatform[] =
#ifdef __APPLE__
    "macos";
#else
    "linux";
#endif

// Replaces the first `placeholder` in `script` by `text`.
std::string filled(std::string script, const std::string& placeholder, const std::string& text) {
    if (auto at = script.find(placeholder); at != std::string::npos) {
        script.replace(at, placeholder.size(), text);
    }
    return script;
}

// The commands that have a handler, as a JSON object from facility to command names: the page
// API offers these and no others.
std::string handled_commands_json() {
    QJsonObject facilities;
    for (const HandledCommands& handled : shell_command_names()) {
        QJsonArray names;
        for (const std::string& name : handled.commands) {
            names.append(QString::fromStdString(name));
        }
        facilities.insert(QString::fromStdString(handled.facility), names);
    }
    return QJsonDocument(facilities).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::string read_page_script(const char* name) {
    return read_resource(QStringLiteral(":/scripts/%1.js").arg(QLatin1String(name))).toStdString();
}

std::vector<PageScript> shell_page_scripts() {
    // The channel's client library is Qt's own; wrapping it with our bridge in one function keeps
    // its global out of the page.
    const std::string channel_library =
        read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")).toStdString();
    std::string bridge =
        "(function () {\n" + channel_library + "\n" + read_page_script("bridge") + "\n})();\n";

    return {
        PageScript{"shell-bootstrap", read_page_script("bootstrap")},
        PageScript{"shell-bridge", std::move(bridge)},
        PageScript{"shell-behaviours",
                   filled(read_page_script("behaviours"), "%PLATFORM%", kPlatform)},
        PageScript{"shell-api",
                   filled(read_page_script("api"), "%HANDLED_COMMANDS%", handled_commands_json())},
    };
}

}  // namespace shell::bridge
