// Host parsing: domains, IPv4 and IPv6 addresses and opaque hosts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/url/url.h"

namespace url::detail {

// The host parser. Returns the serialised host: an ASCII domain, a dotted IPv4
// address, a bracketed compressed IPv6 address, or a percent-encoded opaque host.
// input is valid UTF-8; is_opaque is true for non-special URLs.
std::expected<std::string, ErrorCode> parse_host(std::string_view input, bool is_opaque);

}  // namespace url::detail
