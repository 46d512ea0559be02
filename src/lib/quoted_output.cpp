#include "lib/quoted_output.h"

#include <cstdio>

#include "shell/url/utf8.h"

namespace app {

namespace {

// Control characters and the two Unicode line breaks: anything that could end or garble a line.
bool is_non_printable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void append_hex_escape(std::string& out, char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
    out += buffer;
}

}  // namespace

std::string decode_output(std::string_view bytes) {
    return url::detail::utf8_replacing_invalid(bytes);
}

std::string quote_output(std::string_view bytes) {
    const std::string text = decode_output(bytes);
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = url::detail::next_code_point(text, pos);
        switch (c) {
            case U'\\':
                out += "\\\\";
                break;
            case U'"':
                out += "\\\"";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (is_non_printable(c)) {
                    append_hex_escape(out, c);
                } else {
                    url::detail::append_utf8(out, c);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace app
