#pragma once

#include <string_view>

namespace shell::permissions {

// Shell-style glob over the whole text: "*" matches any run of characters (also none), "?" any
// one character, everything else itself. Bytes are compared as they are.
bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace shell::permissions
