#include "shell/url/host.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/url/idna.h"
#include "shell/url/percent_encode.h"
#include "shell/url/utf8.h"

namespace url::detail {

namespace {

constexpr std::array<bool, 256> make_forbidden_host_table() {
    std::array<bool, 256> table{};
    for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) {
        table[static_cast<std::uint8_t>(c)] = true;
    }
    return table;
}

constexpr std::array<bool, 256> make_forbidden_domain_table() {
    std::array<bool, 256> table = make_forbidden_host_table();
    for (int i = 0; i < 0x20; ++i)
        table[i] = true;
    table['%'] = true;
    table[0x7F] = true;
    return table;
}

constexpr std::array<bool, 256> kForbiddenHost = make_forbidden_host_table();
constexpr std::array<bool, 256> kForbiddenDomain = make_forbidden_domain_table();

bool contains_any(std::string_view text, const std::array<bool, 256>& table) {
    for (char c : text) {
        if (table[static_cast<std::uint8_t>(c)])
            return true;
    }
    return false;
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// --- IPv4 ---

// Values above this are only ever compared against limits of at most 2^32, so
// accumulation saturates here and long digit strings cannot overflow.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

struct Ipv4Number {
    std::uint64_t value;
    bool validation_error;
};

// The IPv4 number parser: decimal, "0x"/"0X" hex or "0" octal.
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    bool validation_error = false;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        validation_error = true;
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        validation_error = true;
        input.remove_prefix(1);
        radix = 8;
    }
    if (input.empty())
        return Ipv4Number{0, true};
    std::uint64_t value = 0;
    for (char c : input) {
        const int digit = hex_value(c);
        if (digit < 0 || digit >= radix)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > kSaturated)
            value = kSaturated;
    }
    return Ipv4Number{value, validation_error};
}

// Whether the last dot-separated part makes this host an IPv4 address candidate.
bool ends_in_a_number(std::string_view input) {
    std::string_view last = input;
    if (const auto dot = input.rfind('.'); dot != std::string_view::npos) {
        last = input.substr(dot + 1);
        if (last.empty()) {
            // A single trailing dot is ignored.
            const std::string_view rest = input.substr(0, dot);
            if (rest.empty())
                return false;
            const auto previous = rest.rfind('.');
            last = previous == std::string_view::npos ? rest : rest.substr(previous + 1);
        }
    }
    if (last.empty())
        return false;
    bool all_digits = true;
    for (char c : last)
        all_digits = all_digits && is_ascii_digit(c);
    if (all_digits)
        return true;
    return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, ErrorCode> parse_ipv4(std::string_view input) {
    // Split on "." without allocating; at most five parts matter.
    std::array<std::string_view, 5> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = input.find('.', start);
        const std::string_view part = input.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == parts.size())
            return std::unexpected(ErrorCode::InvalidIpv4);
        parts[count++] = part;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // A trailing dot is a validation error only.
    if (parts[count - 1].empty() && count > 1)
        --count;
    if (count > 4)
        return std::unexpected(ErrorCode::InvalidIpv4);

    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < count; ++i) {
        const auto number = parse_ipv4_number(parts[i]);
        if (!number)
            return std::unexpected(ErrorCode::InvalidIpv4);
        numbers[i] = number->value;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return std::unexpected(ErrorCode::InvalidIpv4);
    }
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
        return std::unexpected(ErrorCode::InvalidIpv4);
    }
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i)
        ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            out.push_back('.');
    }
    return out;
}

// --- IPv6 ---

using Ipv6Address = std::array<std::uint16_t, 8>;

std::expected<Ipv6Address, ErrorCode> parse_ipv6(std::string_view input) {
    const auto fail = std::unexpected(ErrorCode::InvalidIpv6);
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<std::uint8_t>(input[i]) : -1;
    };

    if (at(pointer) == ':') {
        // A leading ":" must be the start of "::".
        if (at(pointer + 1) != ':')
            return fail;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8)
            return fail;
        if (at(pointer) == ':') {
            if (compress)
                return fail;  // a second "::"
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && at(pointer) != -1 && hex_value(input[pointer]) >= 0) {
            value = value * 0x10 + static_cast<std::uint32_t>(hex_value(input[pointer]));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            // Embedded IPv4 address in the last two pieces.
            if (length == 0)
                return fail;
            pointer -= length;
            if (piece_index > 6)
                return fail;
            std::size_t numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<std::uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return fail;
                    }
                }
                if (at(pointer) == -1 || !is_ascii_digit(input[pointer]))
                    return fail;
                while (at(pointer) != -1 && is_ascii_digit(input[pointer])) {
                    const auto number = static_cast<std::uint32_t>(input[pointer] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail;  // leading zero
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255)
                        return fail;
                    ++pointer;
                }
                address[piece_index] =
                    static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return fail;
            break;
        } else if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1)
                return fail;
        } else if (at(pointer) != -1) {
            return fail;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Move the pieces after "::" to the end of the address.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return fail;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // Compress the first longest run of two or more zero pieces.
    std::optional<std::size_t> compress;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0)
            ++j;
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        if (compress == i) {
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

// --- Opaque host ---

std::expected<std::string, ErrorCode> parse_opaque_host(std::string_view input) {
    if (contains_any(input, kForbiddenHost)) {
        return std::unexpected(ErrorCode::HostInvalidCodePoint);
    }
    std::string out;
    out.reserve(input.size());
    append_percent_encoded(out, input, kC0ControlSet);
    return out;
}

}  // namespace

std::expected<std::string, ErrorCode> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return std::unexpected(ErrorCode::InvalidIpv6);
        }
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv6(*address);
    }
    if (is_opaque)
        return parse_opaque_host(input);

    // Percent-decoding may produce invalid UTF-8; it is decoded with replacement.
    std::string domain = percent_decode(input);
    if (!is_valid_utf8(domain))
        domain = utf8_replacing_invalid(domain);

    std::optional<std::string> ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain || ascii_domain->empty()) {
        return std::unexpected(ErrorCode::DomainToAscii);
    }
    if (contains_any(*ascii_domain, kForbiddenDomain)) {
        return std::unexpected(ErrorCode::DomainInvalidCodePoint);
    }
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::unexpected(address.error());
        return serialize_ipv4(*address);
    }
    return std::move(*ascii_domain);
}

}  // namespace url::detail
