// Domain to ASCII, as the host parser needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// UTS #46 ToASCII with the URL parser's options (no hyphen or DNS length checks, no
// STD3 rules, non-transitional; joiner and bidi checks on). domain is valid UTF-8.
// Returns nullopt on failure. Implemented with ICU; the only part of the URL library that
// is not standard C++ alone.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url::detail
