// The form decoder on arbitrary bytes: every name and value is well-formed UTF-8, pieces are
// cut at "&" and "=" only, and nothing appears that the input did not spell.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto pairs = url::parse_form_urlencoded(input);

    const auto pieces = static_cast<std::size_t>(std::ranges::count(input, '&')) + 1;
    fuzz::check(pairs.size() <= pieces, "more pairs than pieces");

    const bool has_escapes = input.find('%') != std::string_view::npos;
    const bool has_plus = input.find('+') != std::string_view::npos;
    std::size_t decoded_bytes = 0;
    for (const auto& [name, value] : pairs) {
        fuzz::check(fuzz::is_valid_utf8(name), "name is not valid UTF-8", name);
        fuzz::check(fuzz::is_valid_utf8(value), "value is not valid UTF-8", value);
        fuzz::check(!name.empty() || !value.empty() || input.find('=') != std::string_view::npos,
                    "an empty pair from input without '='");
        if (!has_escapes) {
            fuzz::check(name.find('&') == std::string::npos && name.find('=') == std::string::npos,
                        "a name holds a separator the input did not escape", name);
            fuzz::check(value.find('&') == std::string::npos,
                        "a value holds a separator the input did not escape", value);
        }
        if (!has_plus && !has_escapes && fuzz::is_valid_utf8(input)) {
            fuzz::check(input.find(name) != std::string_view::npos, "a name not in the input",
                        name);
            fuzz::check(input.find(value) != std::string_view::npos, "a value not in the input",
                        value);
        }
        decoded_bytes += name.size() + value.size();
    }
    // U+FFFD (3 bytes) replaces at least one byte of input.
    fuzz::check(decoded_bytes <= 3 * input.size(), "output far longer than the input");

    const std::string decoded = url::percent_decode(input);
    fuzz::check(decoded.size() <= input.size(), "percent_decode grew the text");
    if (!has_escapes) {
        fuzz::check(decoded == input, "percent_decode changed text without escapes");
    }
    return 0;
}
