#include "shell/activation/attention.h"

namespace shell::activation {

AttentionRequest decide_attention(const AttentionState& state) {
    if (!state.shown || state.active) {
        return AttentionRequest::None;
    }
    if (state.session == Session::Wayland && !state.alert_reaches_wayland) {
        return AttentionRequest::SelfActivation;
    }
    return AttentionRequest::Alert;
}

Session session_from_plugin(std::string_view plugin_name) {
    if (plugin_name == "xcb") {
        return Session::X11;
    }
    return plugin_name.starts_with("wayland") ? Session::Wayland : Session::Other;
}

}  // namespace shell::activation
