#include "shell/url/idna.h"

#include <algorithm>
#include <cstdint>

namespace url::detail {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
           (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

bool has_ace_label(std::string_view domain) {
    std::size_t start = 0;
    while (true) {
        const auto dot = domain.find('.', start);
        if (starts_with_ace_prefix(domain.substr(start, dot - start)))
            return true;
        if (dot == std::string_view::npos)
            return false;
        start = dot + 1;
    }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // An ASCII domain without "xn--" labels maps to its lower-case form: every ASCII
    // code point is valid or mapped to lower case when STD3 rules are off.
    if (is_ascii(domain) && !has_ace_label(domain)) {
        std::string out(domain);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    return uts46_to_ascii(domain);
}

}  // namespace url::detail
