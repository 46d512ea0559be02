#pragma once

#include <string_view>

namespace shell::notifications {

// Notifications belong to the meeting service, as camera and microphone do: a document may
// show them when the window's committed top-level document is on the service's origin and the
// document asking is on it too. Every other document is refused, whichever frame it is in: the
// engine keeps its answer for the asking origin, for every page of the profile.
bool may_notify(std::string_view top_level_document, std::string_view asking_origin,
                std::string_view service_base_url);

// Whether `address` (a document's address or a serialised origin) is on the service's origin.
bool on_service_origin(std::string_view address, std::string_view service_base_url);

}  // namespace shell::notifications
