// The list is closed: Unicode 15.1 derived the mapping by case folding more consistently
// and turned some default ignorables from disallowed into ignored. An ICU with 15.1 data
// or newer has all of it itself, and this file is then not used.

#include "shell/url/idna_unicode_15_1.h"

#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <string>
#include <string_view>

#include "shell/url/utf8.h"

namespace url::detail {

namespace {

constexpr char32_t kIgnored = 0;

// What c maps to under Unicode 15.1 where that differs from 15.0: a code point, kIgnored,
// or c itself when unchanged.
char32_t unicode_15_1_mapping(char32_t c) {
    if (c >= 0x10A0 && c <= 0x10C5)
        return c - 0x10A0 + 0x2D00;  // Georgian capitals to their Nuskhuri forms
    if (c >= 0x1D173 && c <= 0x1D17A)
        return kIgnored;  // musical symbol format controls
    switch (c) {
        case 0x10C7:
            return 0x2D27;
        case 0x10CD:
            return 0x2D2D;
        case 0x04C0:
            return 0x04CF;  // Cyrillic palochka
        case 0x1E9E:
            return 0x00DF;  // capital sharp s: now "ß", before "ss"
        case 0x2132:
            return 0x214E;  // turned capital F
        case 0x2183:
            return 0x2184;  // reversed Roman numeral one hundred
        // CJK compatibility ideographs, now mapped to their decompositions.
        case 0x2F868:
            return 0x36FC;
        case 0x2F874:
            return 0x5F53;
        case 0x2F91F:
            return 0x243AB;
        case 0x2F95F:
            return 0x7AEE;
        case 0x2F9BF:
            return 0x45D7;
        // Hangul fillers and Khmer inherent vowels.
        case 0x115F:
        case 0x1160:
        case 0x17B4:
        case 0x17B5:
        case 0x3164:
        case 0xFFA0:
            return kIgnored;
        default:
            return c;
    }
}

}  // namespace

bool icu_predates_unicode_15_1() {
    static const bool older = [] {
        UVersionInfo version;
        u_getUnicodeVersion(version);
        return version[0] < 15 || (version[0] == 15 && version[1] < 1);
    }();
    return older;
}

std::string apply_unicode_15_1_mapping(std::string_view domain) {
    std::string out;
    out.reserve(domain.size());
    for (std::size_t pos = 0; pos < domain.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(domain, pos);
        const char32_t mapped = unicode_15_1_mapping(c);
        if (mapped == c)
            out.append(domain.substr(start, pos - start));
        else if (mapped != kIgnored)
            append_utf8(out, mapped);
    }
    return out;
}

}  // namespace url::detail
