#include "shell/clipboard/clipboard_policy.h"

#include "shell/capture/media_capture_policy.h"

namespace shell::clipboard {

bool may_write_clipboard(std::string_view top_level_document, std::string_view service_base_url) {
    // The same origin rule as the service's camera: opaque and unparsable origins never match.
    return may_capture_media(top_level_document, service_base_url);
}

}  // namespace shell::clipboard
