#pragma once

#include <string_view>

namespace shell::clipboard {

// The service's page may put text on the clipboard ("Copy link") while the window's committed
// top-level document is on the service's origin; a page reached through a link may not, since
// the program's clipboard is the user's whole desktop's. Reading the clipboard is refused to
// every page: what the user copied elsewhere is not the service's to see.
bool may_write_clipboard(std::string_view top_level_document, std::string_view service_base_url);

}  // namespace shell::clipboard
