// Percent-encode sets and percent-encoding/decoding of UTF-8 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace url::detail {

// A percent-encode set as a byte table. Input is UTF-8, and every code point above
// U+007E is in every set, so all bytes 0x80..0xFF are always encoded.
using EncodeSet = std::array<bool, 256>;

extern const EncodeSet kC0ControlSet;
extern const EncodeSet kFragmentSet;
extern const EncodeSet kQuerySet;
extern const EncodeSet kSpecialQuerySet;
extern const EncodeSet kPathSet;
extern const EncodeSet kUserinfoSet;
extern const EncodeSet kComponentSet;
extern const EncodeSet kFormUrlencodedSet;

inline bool in_set(const EncodeSet& set, char byte) {
    return set[static_cast<std::uint8_t>(byte)];
}

// Appends byte, or "%XX" (upper-case hex) when it is in set.
inline void append_percent_encoded(std::string& out, char byte, const EncodeSet& set) {
    if (!in_set(set, byte)) {
        out.push_back(byte);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto value = static_cast<std::uint8_t>(byte);
    out.push_back('%');
    out.push_back(kHex[value >> 4]);
    out.push_back(kHex[value & 0x0F]);
}

void append_percent_encoded(std::string& out, std::string_view bytes, const EncodeSet& set);

int hex_value(char c);  // -1 if c is not an ASCII hex digit

}  // namespace url::detail
