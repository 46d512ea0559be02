#pragma once

#include <string_view>

namespace shell::activation {

// The kind of desktop session, from Qt's platform plugin.
enum class Session { X11, Wayland, Other };

// How a window that is not the active one asks for the user's attention.
enum class AttentionRequest {
    None,
    // QApplication::alert(): the urgency hint on X11; on Wayland from Qt 6.5 on, an activation
    // with a token of the program's own.
    Alert,
    // Qt 6.4 on Wayland, whose alert() does nothing: the program asks the compositor for a token
    // with no serial for its own surface and activates with it. Compositors that honour only
    // tokens from a focused client turn that into an attention mark.
    SelfActivation,
};

struct AttentionState {
    Session session = Session::Other;
    // The toolkit's alert() asks the compositor for attention on Wayland (Qt 6.5 and later).
    bool alert_reaches_wayland = false;
    // On screen (minimised counts): a hidden window has nothing the desktop could mark.
    bool shown = false;
    bool active = false;
};

AttentionRequest decide_attention(const AttentionState& state);

// "xcb", "wayland", "wayland-egl", "cocoa", ...
Session session_from_plugin(std::string_view plugin_name);

}  // namespace shell::activation
