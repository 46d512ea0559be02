#include "shell/notifications/notification_policy.h"

#include "shell/capture/media_capture_policy.h"

namespace shell::notifications {

bool on_service_origin(std::string_view address, std::string_view service_base_url) {
    // The same comparison that gives camera and microphone to the service's documents.
    return may_capture_media(address, service_base_url);
}

bool may_notify(std::string_view top_level_document, std::string_view asking_origin,
                std::string_view service_base_url) {
    return on_service_origin(top_level_document, service_base_url) &&
           on_service_origin(asking_origin, service_base_url);
}

}  // namespace shell::notifications
