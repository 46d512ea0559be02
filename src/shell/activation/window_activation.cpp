#include "shell/activation/window_activation.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGlobal>

#include <optional>
#include <string>

#include "shell/activation/pending_token.h"
#include "shell/activation/startup_id.h"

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

constexpr char kWaylandTokenVariable[] = "XDG_ACTIVATION_TOKEN";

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

}  // namespace

void activate(QWidget& window) {
    const std::optional<std::string> token = pending_token().take();
    const QString platform = QGuiApplication::platformName();
    if (token && platform.startsWith(QLatin1String("wayland"))) {
        qputenv(kWaylandTokenVariable, QByteArray::fromStdString(*token));
        window.activateWindow();
        // Qt's Wayland plugin unsets it once it has used it; one it did not use (no surface yet,
        // no activation protocol) must not go with a later, unrelated activation.
        qunsetenv(kWaylandTokenVariable);
        return;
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
