#include "shell/rendering/apply_rendering.h"

#include <QByteArray>
#include <QList>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "shell/rendering/render_nodes.h"

namespace shell::rendering {

namespace {

std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The engine's own switches for drawing without OpenGL: no GL in its GPU thread (which would
// otherwise run llvmpipe beside Qt Quick) and software compositing. Switches the user already
// passed stay, in their order.
void append_engine_switches() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    const QList<QByteArray> present = flags.split(' ');
    for (const QByteArray& wanted :
         {QByteArray("--disable-gpu"), QByteArray("--disable-gpu-compositing")}) {
        if (present.contains(wanted)) {
            continue;
        }
        if (!flags.trimmed().isEmpty()) {
            flags.append(' ');
        }
        flags.append(wanted);
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

Result<Choice> choose_for_this_machine(const std::optional<std::string>& command_line_option) {
    auto requested =
        parse_override({command_line_option, environment_text(kEnvironmentVariable.data())});
    if (!requested) {
        return failure(requested.error());
    }
    if (requested->value != Override::Auto) {
        return choose(*requested, Machine{});
    }
    const std::vector<RenderNode> nodes = read_render_nodes(kDrmClassFolder, kDeviceFolder);
    const std::optional<std::string> forced = environment_text("LIBGL_ALWAYS_SOFTWARE");
    const bool software_gl = forced && !forced->empty() && *forced != "0" && *forced != "false";
    return choose(*requested, Machine{nodes, software_gl});
}

void apply(const Choice& choice) {
    std::fprintf(stderr, "%s\n", log_line(choice).c_str());
    if (choice.path != Path::Software) {
        return;
    }
    // A scene graph backend the user picked stays theirs.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    append_engine_switches();
}

}  // namespace shell::rendering
