#include "shell/capture/media_capture_policy.h"

#include "shell/url/url.h"

namespace shell {

bool may_capture_media(std::string_view top_level_document, std::string_view service_base_url) {
    const auto document = url::parse(top_level_document);
    const auto service = url::parse(service_base_url);
    if (!document || !service) {
        return false;
    }
    const std::string origin = service->origin();
    // Opaque origins ("null") never match anything, themselves included.
    return origin != "null" && document->origin() == origin;
}

}  // namespace shell
