// UTF-8 helpers shared by the parser, the host parser and the form decoder.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes bytes as UTF-8 without BOM handling (a leading BOM stays a U+FEFF) and
// re-encodes them, each invalid sequence replaced by U+FFFD the way the Encoding
// Standard's UTF-8 decoder does. Valid input comes back unchanged.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);
std::string utf8_replacing_invalid(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// Reads one code point from valid UTF-8 at pos and advances pos past it.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

}  // namespace url::detail
