#include "shell/bridge/page_scripts.h"

#include <QFile>
#include <QString>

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

    std::string behaviours = read_page_script("behaviours");
    const std::string placeholder = "%PLATFORM%";
    if (auto at = behaviours.find(placeholder); at != std::string::npos) {
        behaviours.replace(at, placeholder.size(), kPlatform);
    }

    return {
        PageScript{"shell-bootstrap", read_page_script("bootstrap")},
        PageScript{"shell-bridge", std::move(bridge)},
        PageScript{"shell-behaviours", std::move(behaviours)},
        PageScript{"shell-api", read_page_script("api")},
    };
}

}  // namespace shell::bridge
