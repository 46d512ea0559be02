#include "shell/activation/attention_request.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGlobal>

#include <cstdio>

#include "shell/activation/attention.h"
#if !defined(Q_OS_MACOS)
#include "shell/activation/wayland_attention.h"
#endif

namespace shell::activation {

void request_attention(QWidget& window) {
    AttentionState state;
    state.session = session_from_plugin(QGuiApplication::platformName().toStdString());
    state.alert_reaches_wayland = QT_VERSION >= QT_VERSION_CHECK(6, 5, 0);
    state.shown = window.isVisible();
    state.active = window.isActiveWindow() && !(window.windowState() & Qt::WindowMinimized);
    switch (decide_attention(state)) {
        case AttentionRequest::None:
            return;
        case AttentionRequest::Alert:
            QApplication::alert(&window);
            return;
        case AttentionRequest::SelfActivation:
#if !defined(Q_OS_MACOS)
            if (Result<> done = activate_own_surface(window); !done) {
                std::fprintf(stderr, "attention: %s\n", done.error().c_str());
            }
#endif
            return;
    }
}

}  // namespace shell::activation
