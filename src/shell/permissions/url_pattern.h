#pragma once

#include <string_view>

namespace shell::permissions {

// Matches a document address against a remote grant's URL pattern such as
// "https://meet.example.com/*": the origin before the pattern's first path "/" must equal the
// address's origin exactly (scheme, host, port), and the rest is a glob over the address's path
// and query. A pattern or address that does not parse matches nothing.
bool url_pattern_matches(std::string_view pattern, std::string_view address);

}  // namespace shell::permissions
