// Prints a fresh xdg-activation token from the compositor of WAYLAND_DISPLAY, as a launcher, a
// notification server or a tray host gets one for the program it hands the focus to. It asks
// with no serial and no surface, which wlroots grants.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"

namespace {

xdg_activation_v1* activation = nullptr;
std::string token;

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}
void global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener{global, global_remove};

void done(void*, xdg_activation_token_v1*, const char* value) {
    token = value;
}
const xdg_activation_token_v1_listener token_listener{done};

}  // namespace

int main(int argc, char** argv) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, nullptr);
    wl_display_roundtrip(display);
    if (activation == nullptr) {
        std::fprintf(stderr, "the compositor has no xdg_activation_v1\n");
        return 1;
    }
    xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &token_listener, nullptr);
    if (argc > 1) {
        xdg_activation_token_v1_set_app_id(request, argv[1]);
    }
    xdg_activation_token_v1_commit(request);
    while (token.empty() && wl_display_dispatch(display) != -1) {
    }
    if (token.empty()) {
        std::fprintf(stderr, "no token\n");
        return 1;
    }
    std::printf("%s\n", token.c_str());
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
