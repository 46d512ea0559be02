#pragma once

#include <string_view>

namespace shell::capture {

// What the program runs on, as far as capturing the screen goes.
enum class Platform {
    // The engine has a capturer for the whole screen: X11, macOS, Windows.
    Capturable,
    // The Wayland platform plugin: this engine has no PipeWire capturer, so no capture can work.
    Wayland,
    // The Wayland platform plugin with an engine that captures through PipeWire: the desktop's
    // ScreenCast portal asks the user what to share, after the shell's question.
    WaylandPortal,
};

// The user's answer to the shell's question.
enum class Answer { NotAsked, Share, Cancel };

struct ScreenCaptureRequest {
    // The window's committed top-level document.
    std::string_view top_level_document;
    // The serialised origin of the frame that asks.
    std::string_view requesting_origin;
    // A main-frame navigation has started and not ended: the document asking may be the one
    // going away, or the one replacing it before its commit was reported.
    bool navigation_pending = false;
    Platform platform = Platform::Capturable;
    // The user has been told this run why the screen cannot be shared on this platform.
    bool platform_notice_given = false;
    Answer answer = Answer::NotAsked;
};

enum class Decision {
    Ask,               // show the shell's question
    Grant,             // share the screen
    Refuse,            // refuse at once, showing nothing
    RefuseWithNotice,  // refuse, and tell the user once why sharing cannot work here
};

// Screen capture belongs to the meeting service, like its camera, and it needs the user's
// answer each time: asked only while the committed top-level document and the frame asking are
// both on the service's origin and no navigation is pending, and granted only when the user
// shares with all of that still true. Everything else is refused without a question; on
// Wayland the user learns once why. The decision is made anew for each request and each answer:
// nothing is remembered.
Decision decide_screen_capture(const ScreenCaptureRequest& request,
                               std::string_view service_base_url);

// The platform from the name of Qt's platform plugin ("xcb", "wayland", "wayland-egl", "cocoa"),
// and whether the web engine was built to capture through PipeWire.
Platform platform_from_plugin(std::string_view plugin_name, bool engine_uses_pipewire);

}  // namespace shell::capture
