/*
 * Converts between code points and Punycode, where the ASCII characters come first and the others
 * follow as variable-length numbers. Each number says how far to advance a combined counter of
 * code point and insert position. Encoder and decoder keep n, bias and position in step through
 * the same helpers and constants, so a change to any of these alters the format in both
 * directions.
 */
#include "shell/url/punycode.h"

#include <cstdint>
#include <limits>

namespace url::detail {

namespace {

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 0x80;
constexpr std::uint32_t kMaxInt = std::numeric_limits<std::uint32_t>::max();

// Derives the next bias from the last delta, so that deltas of similar size take few digits. The
// loop limit is 35 * 26 / 2 = 455. A first delta of 745 with 6 points shrinks to 1, and 36 * 1 /
// 39 gives bias 0.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t num_points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / num_points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias)
        return kTMin;
    if (k >= bias + kTMax)
        return kTMax;
    return k - bias;
}

char encode_digit(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::uint32_t decode_digit(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z')
        return static_cast<std::uint32_t>(c - 'A');
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0' + 26);
    // One past the largest digit value, which the decoder rejects with digit >= kBase.
    return kBase;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
    std::string output;
    for (const char32_t c : input) {
        if (c < 0x80)
            output.push_back(static_cast<char>(c));
    }
    const auto basic_count = static_cast<std::uint32_t>(output.size());
    std::uint32_t handled = basic_count;
    if (basic_count > 0)
        output.push_back('-');

    std::uint32_t n = kInitialN;
    std::uint32_t delta = 0;
    std::uint32_t bias = kInitialBias;
    while (handled < input.size()) {
        // The smallest code point not yet handled.
        std::uint32_t m = kMaxInt;
        for (const char32_t c : input) {
            if (c >= n && c < m)
                m = c;
        }
        // Each code point skipped costs handled + 1 insert positions. Dividing here detects an
        // overflow before the multiplication below can wrap.
        if (m - n > (kMaxInt - delta) / (handled + 1))
            return std::nullopt;
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : input) {
            if (c < n && ++delta == 0)
                return std::nullopt;
            if (c != n)
                continue;
            // Digits before the last are at least t and the last is below t, which is how the
            // decoder finds the end. For "bücher" delta is 124 * 6 + 1 = 745, giving digits 10,
            // 21, 0 and the result "bcher-kva".
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = threshold(k, bias);
                if (q < t)
                    break;
                output.push_back(encode_digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            output.push_back(encode_digit(q));
            bias = adapt(delta, handled + 1, handled == basic_count);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return output;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
    std::u32string output;
    // Everything before the last "-" is copied as basic code points.
    const auto last_delimiter = input.rfind('-');
    std::size_t in = 0;
    if (last_delimiter != std::string_view::npos) {
        for (std::size_t i = 0; i < last_delimiter; ++i) {
            if (static_cast<unsigned char>(input[i]) >= 0x80)
                return std::nullopt;
            output.push_back(static_cast<unsigned char>(input[i]));
        }
        in = last_delimiter + 1;
    }

    std::uint32_t n = kInitialN;
    std::uint32_t i = 0;
    std::uint32_t bias = kInitialBias;
    while (in < input.size()) {
        const std::uint32_t old_i = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= input.size())
                return std::nullopt;
            const std::uint32_t digit = decode_digit(input[in++]);
            if (digit >= kBase)
                return std::nullopt;
            if (digit > (kMaxInt - i) / w)
                return std::nullopt;
            i += digit * w;
            const std::uint32_t t = threshold(k, bias);
            if (digit < t)
                break;
            if (w > kMaxInt / (kBase - t))
                return std::nullopt;
            w *= kBase - t;
        }
        const auto length = static_cast<std::uint32_t>(output.size() + 1);
        // After the first insertion i is at least 1, so old_i == 0 marks only the first round,
        // matching the encoder's handled == basic_count.
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > kMaxInt - n)
            return std::nullopt;
        // The quotient advances the code point and the remainder is the insert index: 745 with
        // length 6 raises n by 124 to 0xFC and leaves index 1.
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80)
            return std::nullopt;
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    return output;
}

}  // namespace url::detail
