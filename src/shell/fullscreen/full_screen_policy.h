#pragma once

#include <string_view>

namespace shell::fullscreen {

// A page element may take the whole screen only in the service's own documents: the window's
// committed top-level document and the frame that asks must both be on the service's origin.
// Another site reached by a link could otherwise cover the screen and pass itself off as the
// desktop. Leaving full screen is always allowed.
bool may_go_full_screen(std::string_view top_level_document, std::string_view requesting_origin,
                        std::string_view service_base_url);

}  // namespace shell::fullscreen
