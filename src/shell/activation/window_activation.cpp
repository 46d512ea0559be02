#include "shell/activation/window_activation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "shell/activation/pending_token.h"
#include "shell/activation/startup_id.h"
#include "shell/activation/wayland_route.h"
#if !defined(Q_OS_MACOS)
#include "shell/activation/wayland_attention.h"
#endif

#if defined(SOLVARINDE_X11_ACTIVATION)
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#endif

namespace shell::activation {

namespace {

#if defined(SOLVARINDE_X11_ACTIVATION)
// The time the window manager compares with other windows' user times: the launch's, when it is
// later than what Qt last saw of the user.
void take_launch_time(const std::string& startup_id, QScreen* screen) {
    const std::optional<std::uint32_t> time = startup_id_time(startup_id);
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!time || native == nullptr || screen == nullptr) {
        return;
    }
    using SetTime = void (*)(QScreen*, xcb_timestamp_t);
    for (const QByteArray& name :
         {QByteArrayLiteral("setapptime"), QByteArrayLiteral("setappusertime")}) {
        // Qt hands out every native function under one generic type.
        if (auto set = reinterpret_cast<SetTime>(
                reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen(name)))) {
            set(screen, *time);
        }
    }
}

// Ends the launcher's busy feedback for `startup_id`: Qt sends the message only when a window is
// first shown with an id, and the running window is shown already.
xcb_intern_atom_reply_t* atom(xcb_connection_t* connection, const char* name) {
    return xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
}

void end_startup_feedback(const std::string& startup_id) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    const std::string message = startup_remove_message(startup_id);
    xcb_intern_atom_reply_t* begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    xcb_intern_atom_reply_t* more = atom(connection, "_NET_STARTUP_INFO");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    if (begin != nullptr && more != nullptr) {
        // The message goes in pieces of 20 bytes, its terminating NUL included.
        const std::size_t length = message.size() + 1;
        for (std::size_t sent = 0; sent < length; sent += 20) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 8;
            event.window = root;
            event.type = sent == 0 ? begin->atom : more->atom;
            std::memcpy(event.data.data8, message.c_str() + sent,
                        std::min<std::size_t>(20, length - sent));
            xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(connection);
    }
    std::free(begin);
    std::free(more);
}
#endif

// Runs `then` once `window` is first on screen. On Wayland a window that was just shown has a
// surface that the compositor maps only with its first frame, and an activation request that
// comes before is lost (sway 1.7, KWin) or kept for the mapping (mutter). Qt draws and commits
// that frame while it handles the expose event, so a request queued from there comes after it.
class WhenExposed : public QObject {
  public:
    WhenExposed(QWindow& window, std::function<void()> then)
        : QObject(&window), then_(std::move(then)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            QTimer::singleShot(0, window, std::move(then_));
            done(*window);
        } else if (event->type() == QEvent::Hide) {
            // Hidden again before it showed: the activation has no window to go to.
            done(*window);
        }
        return false;
    }

  private:
    void done(QWindow& window) {
        window.removeEventFilter(this);
        deleteLater();
    }

    std::function<void()> then_;
};

void activate_wayland(QWidget& window, const std::optional<std::string>& token) {
#if !defined(Q_OS_MACOS)
    // Our token goes to the compositor ourselves: Qt's Wayland plugin would take it only from
    // the environment, which no thread may change while others start programs.
    if (token && activate_with_token(window, *token)) {
        return;
    }
#endif
    // Without a token of ours (or without the activation protocol), Qt's Wayland plugin uses the
    // one a tray host put there, if any.
    window.activateWindow();
}

}  // namespace

void activate(QWidget& window, bool exposed_since_shown) {
    const std::optional<std::string> token = pending_token().take();
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        QWindow* handle = window.windowHandle();
        if (handle != nullptr &&
            wayland_route(handle->isVisible(), handle->isExposed(), exposed_since_shown) ==
                WaylandRoute::AfterFirstFrame) {
            new WhenExposed(*handle, [target = QPointer<QWidget>(&window), token] {
                if (target) {
                    activate_wayland(*target, token);
                }
            });
            return;
        }
        if (token) {
            activate_wayland(window, token);
            return;
        }
    }
#if defined(SOLVARINDE_X11_ACTIVATION)
    if (token && platform == QLatin1String("xcb")) {
        take_launch_time(*token, window.screen());
        end_startup_feedback(*token);
    }
#endif
    window.raise();
    window.activateWindow();
}

}  // namespace shell::activation
