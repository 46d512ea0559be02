#include "shell/activation/wayland_attention.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include <memory>
#include <string>
#include <string_view>

#include "xdg-activation-v1-client-protocol.h"

namespace shell::activation {

namespace {

// Our own event queue on Qt's connection: Qt's queue never sees these objects' events, and a
// round trip here dispatches nothing of Qt's.
class PrivateQueue {
  public:
    explicit PrivateQueue(wl_display* display)
        : display_(display),
          queue_(wl_display_create_queue(display)),
          wrapper_(static_cast<wl_display*>(wl_proxy_create_wrapper(display))) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
    }
    ~PrivateQueue() {
        wl_proxy_wrapper_destroy(wrapper_);
        wl_event_queue_destroy(queue_);
    }
    PrivateQueue(const PrivateQueue&) = delete;
    PrivateQueue& operator=(const PrivateQueue&) = delete;

    wl_display* wrapper() const { return wrapper_; }
    bool round_trip() { return wl_display_roundtrip_queue(display_, queue_) >= 0; }

  private:
    wl_display* display_;
    wl_event_queue* queue_;
    wl_display* wrapper_;
};

// xdg_activation_v1, bound once for the connection on first use and kept: every registry a client
// asks for stays with the compositor until the client disconnects (wl_registry has no
// destructor), so one is asked for, not one for each request.
class ActivationGlobal {
  public:
    explicit ActivationGlobal(wl_display* display)
        : display_(display), queue_(display), registry_(wl_display_get_registry(queue_.wrapper())) {
        wl_registry_add_listener(registry_, &kListener, this);
        connected_ = queue_.round_trip();
    }
    ActivationGlobal(const ActivationGlobal&) = delete;
    ActivationGlobal& operator=(const ActivationGlobal&) = delete;

    wl_display* display() const { return display_; }
    PrivateQueue& queue() { return queue_; }
    bool connected() const { return connected_; }
    // Null where the compositor offers none, or took it back.
    xdg_activation_v1* activation() const { return activation_; }

  private:
    static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                          uint32_t) {
        auto* self = static_cast<ActivationGlobal*>(data);
        if (self->activation_ == nullptr &&
            std::string_view(interface) == xdg_activation_v1_interface.name) {
            self->activation_ = static_cast<xdg_activation_v1*>(
                wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
            self->activation_name_ = name;
        }
    }
    static void on_global_remove(void* data, wl_registry*, uint32_t name) {
        auto* self = static_cast<ActivationGlobal*>(data);
        if (self->activation_ != nullptr && name == self->activation_name_) {
            xdg_activation_v1_destroy(self->activation_);
            self->activation_ = nullptr;
        }
    }
    static constexpr wl_registry_listener kListener{on_global, on_global_remove};

    wl_display* display_;
    PrivateQueue queue_;
    wl_registry* registry_;
    xdg_activation_v1* activation_ = nullptr;
    uint32_t activation_name_ = 0;
    bool connected_ = false;
};

// The GUI thread's one, for Qt's connection. A new connection (Qt's Wayland plugin may reconnect
// to a compositor that restarted) gets its own; the old one's objects went with that connection.
ActivationGlobal& activation_global(wl_display* display) {
    static std::unique_ptr<ActivationGlobal> global;
    if (!global || global->display() != display) {
        (void)global.release();
        global = std::make_unique<ActivationGlobal>(display);
    }
    return *global;
}

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}
const xdg_activation_token_v1_listener kTokenListener{on_token_done};

// Qt's connection and the window's surface on it.
struct Surface {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
};

Result<Surface> surface_of(QWidget& window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QWindow* handle = window.windowHandle();
    if (native == nullptr || handle == nullptr) {
        return failure("the window has no Wayland surface");
    }
    Surface found{static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")),
                  static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle))};
    if (found.display == nullptr || found.surface == nullptr) {
        return failure("the window has no Wayland surface");
    }
    return found;
}

Result<xdg_activation_v1*> bound_activation(wl_display* display) {
    ActivationGlobal& global = activation_global(display);
    if (!global.connected()) {
        return failure("the Wayland connection failed");
    }
    if (global.activation() == nullptr) {
        return failure("the compositor offers no xdg-activation");
    }
    return global.activation();
}

// The window's surface with the connection's xdg-activation bound.
struct ActivationTarget {
    Surface surface;
    xdg_activation_v1* activation = nullptr;
};

Result<ActivationTarget> activation_target(QWidget& window) {
    auto found = surface_of(window);
    if (!found) {
        return failure(found.error());
    }
    auto activation = bound_activation(found->display);
    if (!activation) {
        return failure(activation.error());
    }
    return ActivationTarget{*found, *activation};
}

}  // namespace

Result<> activate_with_token(QWidget& window, const std::string& token) {
    auto target = activation_target(window);
    if (!target) {
        return failure(target.error());
    }
    xdg_activation_v1_activate(target->activation, token.c_str(), target->surface.surface);
    wl_display_flush(target->surface.display);
    return {};
}

Result<> activate_own_surface(QWidget& window) {
    auto target = activation_target(window);
    if (!target) {
        return failure(target.error());
    }
    const Surface& found = target->surface;
    // A token for our own surface, with no serial.
    std::string token;
    std::unique_ptr<xdg_activation_token_v1, void (*)(xdg_activation_token_v1*)> request(
        xdg_activation_v1_get_activation_token(target->activation),
        xdg_activation_token_v1_destroy);
    xdg_activation_token_v1_add_listener(request.get(), &kTokenListener, &token);
    xdg_activation_token_v1_set_surface(request.get(), found.surface);
    const QByteArray app_id = QGuiApplication::desktopFileName().toUtf8();
    if (!app_id.isEmpty()) {
        xdg_activation_token_v1_set_app_id(request.get(), app_id.constData());
    }
    xdg_activation_token_v1_commit(request.get());
    if (!activation_global(found.display).queue().round_trip() || token.empty()) {
        return failure("the compositor gave no activation token");
    }
    return activate_with_token(window, token);
}

}  // namespace shell::activation
