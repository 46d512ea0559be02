#include "shell/opener/open_command.h"

#include <sys/wait.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cctype>

#include "shell/api/process.h"

namespace shell::opener {

namespace {

// The accepted names of "with": the system openers and four browsers, and how each is run.
struct Program {
    std::string_view name;
    // On Linux: the program to run (found on PATH) and the words before the address.
    std::string_view linux_program;
    std::string_view linux_verb;
    // On macOS: the application name given to the opener.
    std::string_view macos_application;
};

constexpr std::array kPrograms{
    Program{"open", "xdg-open", "", "open"},
    Program{"xdg-open", "xdg-open", "", "xdg-open"},
    Program{"gio", "gio", "open", "gio"},
    Program{"firefox", "firefox", "", "Firefox"},
    Program{"google chrome", "google-chrome", "", "Google Chrome"},
    Program{"chromium", "chromium", "", "Chromium"},
    Program{"safari", "safari", "", "Safari"},
};

std::string lower_case(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

std::string exit_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return std::to_string(WEXITSTATUS(wait_status));
    }
    if (WIFSIGNALED(wait_status)) {
        return "signal " + std::to_string(WTERMSIG(wait_status));
    }
    return std::to_string(wait_status);
}

OpenLaunch launch_with(const Program& program, const std::string& address,
                       [[maybe_unused]] const std::string& opener) {
#ifdef __APPLE__
    return OpenLaunch{opener, {address, "-a", std::string(program.macos_application)}, false};
#else
    OpenLaunch launch{std::string(program.linux_program), {}, false};
    if (!program.linux_verb.empty()) {
        launch.arguments.emplace_back(program.linux_verb);
    }
    launch.arguments.push_back(address);
    return launch;
#endif
}

}  // namespace

Result<OpenRequest> parse_open_request(std::string_view payload_json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(payload_json.data(), static_cast<qsizetype>(payload_json.size())), &error);
    if (!document.isObject()) {
        return failure("the payload is not a JSON object");
    }
    const QJsonObject payload = document.object();
    const QJsonValue path = payload.value(QStringLiteral("path"));
    if (!path.isString()) {
        return failure("\"path\" must be a text");
    }
    OpenRequest request{path.toString().toStdString(), std::nullopt};
    const QJsonValue with = payload.value(QStringLiteral("with"));
    if (with.isString()) {
        request.with = with.toString().toStdString();
    } else if (!with.isUndefined() && !with.isNull()) {
        return failure("\"with\" must be a text");
    }
    return request;
}

Result<OpenLaunch> plan_open(const OpenRequest& request, const OpenScope& scope,
                             const std::string& opener) {
    const Program* program = nullptr;
    if (request.with) {
        const std::string name = lower_case(*request.with);
        auto found = std::ranges::find(kPrograms, name, &Program::name);
        if (found == kPrograms.end()) {
            return failure("unknown program " + *request.with);
        }
        program = &*found;
    }
    if (!scope.accepts(QString::fromStdString(request.path))) {
        return failure(
            "Scoped command argument at position 0 was found, but failed regex validation " +
            scope.pattern().toStdString());
    }
    if (program != nullptr) {
        return launch_with(*program, request.path, opener);
    }
    return OpenLaunch{opener, {request.path}, true};
}

Result<> carry_out(const OpenLaunch& launch) {
    if (launch.detached) {
        auto started = process::start_detached(launch.program, launch.arguments);
        if (!started) {
            return failure(started.error().description());
        }
        return {};
    }
    auto ran = process::run_and_wait(launch.program, launch.arguments);
    if (!ran) {
        return failure(ran.error().description());
    }
    if (ran->wait_status != 0) {
        return failure("Launcher " + launch.program + " failed with " +
                       exit_status_text(ran->wait_status));
    }
    return {};
}

}  // namespace shell::opener
