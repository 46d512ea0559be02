#include "shell/capture/screen_capture_policy.h"

#include "shell/capture/media_capture_policy.h"

namespace shell::capture {

Decision decide_screen_capture(const ScreenCaptureRequest& request,
                               std::string_view service_base_url) {
    // The same origin comparison as the service's camera; a serialised origin parses as an
    // address on that origin, and an opaque one ("null") matches nothing.
    const bool service_document = may_capture_media(request.top_level_document, service_base_url);
    // Unlike the camera, a frame of another origin inside the service's page gets nothing: the
    // screen shows far more than the meeting, and the frame's page is not the service's.
    const bool service_frame = may_capture_media(request.requesting_origin, service_base_url);
    if (!service_document || !service_frame || request.navigation_pending) {
        return Decision::Refuse;
    }
    if (request.platform == Platform::Wayland) {
        return request.platform_notice_given ? Decision::Refuse : Decision::RefuseWithNotice;
    }
    switch (request.answer) {
        case Answer::NotAsked:
            return Decision::Ask;
        case Answer::Share:
            return Decision::Grant;
        case Answer::Cancel:
            break;
    }
    return Decision::Refuse;
}

Platform platform_from_plugin(std::string_view plugin_name, bool engine_uses_pipewire) {
    if (!plugin_name.starts_with("wayland")) {
        return Platform::Capturable;
    }
    return engine_uses_pipewire ? Platform::WaylandPortal : Platform::Wayland;
}

}  // namespace shell::capture
