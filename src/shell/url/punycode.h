// Punycode (RFC 3492) for IDNA labels, without the "xn--" prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Encodes code points as lower-case Punycode. Fails only on arithmetic overflow.
std::optional<std::string> punycode_encode(std::u32string_view input);

// Decodes Punycode (digits in either case). Fails on non-ASCII input, bad digits,
// overflow and results outside the Unicode scalar values.
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace url::detail
