#pragma once

#include <string_view>

namespace shell {

// Camera and microphone belong to the meeting service: they are granted when the window's
// top-level document is on the service's origin, whichever frame inside it asks, and refused
// for every other document. Navigation may lead anywhere, and the system's consent covers the
// whole program, so a page reached through a link must not inherit the service's devices.
bool may_capture_media(std::string_view top_level_document, std::string_view service_base_url);

}  // namespace shell
