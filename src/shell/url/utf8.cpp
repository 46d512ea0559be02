#include "shell/url/utf8.h"

#include <cstdint>

namespace url::detail {

namespace {

// Scans one sequence starting at bytes[pos] (a non-ASCII byte). Returns the number of
// bytes that form a valid sequence, or 0 when the sequence is invalid; in that case
// invalid_length says how many bytes the single U+FFFD replaces (at least one).
std::size_t scan_sequence(std::string_view bytes, std::size_t pos, std::size_t& invalid_length) {
    const auto lead = static_cast<std::uint8_t>(bytes[pos]);
    std::size_t needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;  // nothing above U+10FFFF
    } else {
        invalid_length = 1;
        return 0;
    }
    std::size_t seen = 0;
    while (seen < needed) {
        const std::size_t at = pos + 1 + seen;
        if (at >= bytes.size()) {
            invalid_length = 1 + seen;
            return 0;
        }
        const auto byte = static_cast<std::uint8_t>(bytes[at]);
        if (byte < lower || byte > upper) {
            // The offending byte is not consumed: it starts the next sequence.
            invalid_length = 1 + seen;
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
        ++seen;
    }
    return 1 + needed;
}

}  // namespace

void append_utf8_replacing_invalid(std::string& out, std::string_view bytes) {
    std::size_t pos = 0;
    std::size_t run_start = 0;  // start of bytes copied through unchanged
    while (pos < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t invalid_length = 0;
        const std::size_t length = scan_sequence(bytes, pos, invalid_length);
        if (length != 0) {
            pos += length;
            continue;
        }
        out.append(bytes.substr(run_start, pos - run_start));
        append_utf8(out, kReplacementCharacter);
        pos += invalid_length;
        run_start = pos;
    }
    out.append(bytes.substr(run_start));
}

std::string utf8_replacing_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_utf8_replacing_invalid(out, bytes);
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t invalid_length = 0;
        const std::size_t length = scan_sequence(bytes, pos, invalid_length);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
    const auto lead = static_cast<std::uint8_t>(utf8[pos++]);
    if (lead < 0x80)
        return lead;
    std::size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code_point = lead & (0x3F >> extra);
    while (extra-- > 0 && pos < utf8.size()) {
        code_point = (code_point << 6) | (static_cast<std::uint8_t>(utf8[pos++]) & 0x3F);
    }
    return code_point;
}

}  // namespace url::detail
