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

struct Globals {
    xdg_activation_v1* activation = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (globals->activation == nullptr &&
        std::string_view(interface) == xdg_activation_v1_interface.name) {
        globals->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_token_done(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}
const xdg_activation_token_v1_listener kTokenListener{on_token_done};

}  // namespace

namespace {

// The window's surface on Qt's connection, and the compositor's xdg-activation global bound on a
// queue of our own.
class Activation {
  public:
    static Result<std::unique_ptr<Activation>> bind(QWidget& window) {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        QWindow* handle = window.windowHandle();
        if (native == nullptr || handle == nullptr) {
            return failure("the window has no Wayland surface");
        }
        auto* display =
            static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
        auto* surface =
            static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
        if (display == nullptr || surface == nullptr) {
            return failure("the window has no Wayland surface");
        }
        auto bound = std::unique_ptr<Activation>(new Activation(display, surface));
        Globals globals;
        std::unique_ptr<wl_registry, void (*)(wl_registry*)> registry(
            wl_display_get_registry(bound->queue_.wrapper()), wl_registry_destroy);
        wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
        if (!bound->queue_.round_trip()) {
            return failure("the Wayland connection failed");
        }
        if (globals.activation == nullptr) {
            return failure("the compositor offers no xdg-activation");
        }
        bound->activation_.reset(globals.activation);
        return bound;
    }

    // A token for our own surface, with no serial.
    Result<std::string> own_token() {
        std::string token;
        std::unique_ptr<xdg_activation_token_v1, void (*)(xdg_activation_token_v1*)> request(
            xdg_activation_v1_get_activation_token(activation_.get()),
            xdg_activation_token_v1_destroy);
        xdg_activation_token_v1_add_listener(request.get(), &kTokenListener, &token);
        xdg_activation_token_v1_set_surface(request.get(), surface_);
        const QByteArray app_id = QGuiApplication::desktopFileName().toUtf8();
        if (!app_id.isEmpty()) {
            xdg_activation_token_v1_set_app_id(request.get(), app_id.constData());
        }
        xdg_activation_token_v1_commit(request.get());
        if (!queue_.round_trip() || token.empty()) {
            return failure("the compositor gave no activation token");
        }
        return token;
    }

    void activate(const std::string& token) {
        xdg_activation_v1_activate(activation_.get(), token.c_str(), surface_);
        wl_display_flush(display_);
    }

  private:
    Activation(wl_display* display, wl_surface* surface)
        : display_(display),
          surface_(surface),
          queue_(display),
          activation_(nullptr, xdg_activation_v1_destroy) {}

    wl_display* display_;
    wl_surface* surface_;
    PrivateQueue queue_;
    std::unique_ptr<xdg_activation_v1, void (*)(xdg_activation_v1*)> activation_;
};

}  // namespace

Result<> activate_own_surface(QWidget& window) {
    auto bound = Activation::bind(window);
    if (!bound) {
        return failure(bound.error());
    }
    auto token = (*bound)->own_token();
    if (!token) {
        return failure(token.error());
    }
    (*bound)->activate(*token);
    return {};
}

Result<> activate_with_token(QWidget& window, const std::string& token) {
    auto bound = Activation::bind(window);
    if (!bound) {
        return failure(bound.error());
    }
    (*bound)->activate(token);
    return {};
}

}  // namespace shell::activation
