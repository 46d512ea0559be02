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

Result<> activate_own_surface(QWidget& window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QWindow* handle = window.windowHandle();
    if (native == nullptr || handle == nullptr) {
        return failure("the window has no Wayland surface");
    }
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", handle));
    if (display == nullptr || surface == nullptr) {
        return failure("the window has no Wayland surface");
    }

    PrivateQueue queue(display);
    Globals globals;
    std::unique_ptr<wl_registry, void (*)(wl_registry*)> registry(
        wl_display_get_registry(queue.wrapper()), wl_registry_destroy);
    wl_registry_add_listener(registry.get(), &kRegistryListener, &globals);
    if (!queue.round_trip()) {
        return failure("the Wayland connection failed");
    }
    if (globals.activation == nullptr) {
        return failure("the compositor offers no xdg-activation");
    }
    std::unique_ptr<xdg_activation_v1, void (*)(xdg_activation_v1*)> activation(
        globals.activation, xdg_activation_v1_destroy);

    std::string token;
    std::unique_ptr<xdg_activation_token_v1, void (*)(xdg_activation_token_v1*)> request(
        xdg_activation_v1_get_activation_token(activation.get()), xdg_activation_token_v1_destroy);
    xdg_activation_token_v1_add_listener(request.get(), &kTokenListener, &token);
    xdg_activation_token_v1_set_surface(request.get(), surface);
    const QByteArray app_id = QGuiApplication::desktopFileName().toUtf8();
    if (!app_id.isEmpty()) {
        xdg_activation_token_v1_set_app_id(request.get(), app_id.constData());
    }
    xdg_activation_token_v1_commit(request.get());
    if (!queue.round_trip() || token.empty()) {
        return failure("the compositor gave no activation token");
    }
    xdg_activation_v1_activate(activation.get(), token.c_str(), surface);
    wl_display_flush(display);
    return {};
}

}  // namespace shell::activation
