#include "shell/fullscreen/full_screen_policy.h"

#include "shell/capture/media_capture_policy.h"

namespace shell::fullscreen {

bool may_go_full_screen(std::string_view top_level_document, std::string_view service_base_url) {
    // The same origin rule as the service's camera: opaque and unparsable origins never match.
    return may_capture_media(top_level_document, service_base_url);
}

}  // namespace shell::fullscreen
