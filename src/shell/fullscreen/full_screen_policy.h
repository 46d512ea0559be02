#pragma once

#include <string_view>

namespace shell::fullscreen {

// A page element may take the whole screen only while the window's committed top-level
// document is on the service's origin (a frame inside it only where the service's page lets
// it, which the engine checks). Another site reached by a link could otherwise cover the
// screen and pass itself off as the desktop. Leaving full screen is always allowed.
bool may_go_full_screen(std::string_view top_level_document, std::string_view service_base_url);

}  // namespace shell::fullscreen
