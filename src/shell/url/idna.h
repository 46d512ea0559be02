// Domain to ASCII, as the host parser needs it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// UTS #46 ToASCII with the URL parser's options (no hyphen or DNS length checks, no
// STD3 rules, non-transitional; joiner and bidi checks on). domain is valid UTF-8.
// Returns nullopt on failure.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The library call behind domain_to_ascii for domains that need real IDNA processing.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace url::detail
