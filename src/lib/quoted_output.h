#pragma once

#include <string>
#include <string_view>

namespace app {

// Captured program output as one double-quoted line: the bytes decoded as UTF-8 (invalid
// sequences become U+FFFD); backslash, double quote, tab, carriage return, line feed and NUL
// written as \\ \" \t \r \n \0; every other non-printable character as \u{HEX}.
std::string quote_output(std::string_view bytes);

// The bytes decoded as UTF-8 with invalid sequences replaced, otherwise unchanged.
std::string decode_output(std::string_view bytes);

}  // namespace app
