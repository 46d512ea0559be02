/*
 * Builds the percent-encode sets as lookup tables at compile time, most of them grown from a
 * smaller set, and uses such a table to escape bytes while appending to a string. Decoding needs
 * no set: it turns each well-formed escape back into one byte and copies everything else.
 */
#include "shell/url/percent_encode.h"

#include "shell/url/url.h"

namespace url::detail {

namespace {

constexpr EncodeSet make_c0_control_set() {
    EncodeSet set{};
    for (int i = 0; i < 256; ++i)
        set[i] = i < 0x20 || i > 0x7E;
    return set;
}

constexpr EncodeSet with(EncodeSet set, std::string_view extra) {
    for (char c : extra)
        set[static_cast<std::uint8_t>(c)] = true;
    return set;
}

}  // namespace

constexpr EncodeSet kC0 = make_c0_control_set();
constexpr EncodeSet kFragment = with(kC0, " \"<>`");
constexpr EncodeSet kQuery = with(kC0, " \"#<>");
constexpr EncodeSet kSpecialQuery = with(kQuery, "'");
constexpr EncodeSet kPath = with(kQuery, "?^`{}");
constexpr EncodeSet kUserinfo = with(kPath, "/:;=@[\\]^|");
// "%" first enters here, so the smaller sets above leave an existing "%2e" as it is instead of
// turning it into "%252e".
constexpr EncodeSet kComponent = with(kUserinfo, "$%&+,");
constexpr EncodeSet kFormUrlencoded = with(kComponent, "!'()~");

const EncodeSet kC0ControlSet = kC0;
const EncodeSet kFragmentSet = kFragment;
const EncodeSet kQuerySet = kQuery;
const EncodeSet kSpecialQuerySet = kSpecialQuery;
const EncodeSet kPathSet = kPath;
const EncodeSet kUserinfoSet = kUserinfo;
const EncodeSet kComponentSet = kComponent;
const EncodeSet kFormUrlencodedSet = kFormUrlencoded;

void append_percent_encoded(std::string& out, std::string_view bytes, const EncodeSet& set) {
    // Copy runs that need no encoding in one go.
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!in_set(set, bytes[i]))
            continue;
        out.append(bytes.substr(start, i - start));
        append_percent_encoded(out, bytes[i], set);
        start = i + 1;
    }
    // When the last byte was encoded, start equals bytes.size() and substr gives an empty view.
    out.append(bytes.substr(start));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace url::detail

namespace url {

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // An escape needs two more bytes, so "%4" at the end stays literal, as does "%zz". Decoded
        // output is not scanned again: "%2541" gives "%41".
        if (input[i] == '%' && i + 2 < input.size()) {
            const int high = detail::hex_value(input[i + 1]);
            const int low = detail::hex_value(input[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
    return out;
}

}  // namespace url
