// The application/x-www-form-urlencoded parser.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/url/url.h"
#include "shell/url/utf8.h"

namespace url {

namespace {

// "+" to space, percent-decode, then UTF-8 decode without BOM, replacing errors.
std::string decode_form_component(std::string_view bytes) {
    std::string spaced(bytes);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return detail::utf8_replacing_invalid(percent_decode(spaced));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
    std::vector<std::pair<std::string, std::string>> output;
    while (!input.empty()) {
        const auto amp = input.find('&');
        const std::string_view sequence = input.substr(0, amp);
        input = amp == std::string_view::npos ? std::string_view{} : input.substr(amp + 1);
        if (sequence.empty())
            continue;
        const auto equals = sequence.find('=');
        const std::string_view name = sequence.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1);
        output.emplace_back(decode_form_component(name), decode_form_component(value));
    }
    return output;
}

}  // namespace url
