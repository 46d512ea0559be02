// Domain to ASCII: UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off, CheckBidi and CheckJoiners on, non-transitional processing.
//
// This is the only file of the URL library that uses Qt. Qt's IDNA code supplies the
// UTS #46 mapping (plus NFC); its own label checks differ from what URLs need (it rejects
// leading and trailing hyphens, empty and long labels, some symbols, and it checks
// neither joiners, bidi, nor "xn--" labels), so the steps around the mapping are done
// here, with Qt's Unicode property tables:
//  1. bridge a few mapping changes newer than Qt's tables and the code points Qt
//     rejects but URLs accept;
//  2. map runs of non-ASCII code points through Qt, a few at a time and each wrapped
//     in "0"s, so that none of Qt's label checks can fire;
//  3. split into labels, decode and validate "xn--" labels, check joiners, leading
//     combining marks and the bidi rule;
//  4. encode non-ASCII labels with Punycode.

#include "shell/url/idna.h"

#include <QChar>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url/punycode.h"
#include "shell/url/utf8.h"

namespace url::detail {

namespace {

// Labels needing Punycode are capped: encoding and decoding cost grows with the square
// of a label's length, and real labels are at most 63 bytes.
constexpr std::size_t kMaxLabelLength = 1024;

// Non-ASCII code points handed to Qt per call: short enough that no piece can exceed
// the 63-byte label limit Qt enforces.
constexpr std::size_t kPieceLength = 8;

bool is_ascii(char32_t c) {
    return c < 0x80;
}
bool is_ascii_alnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char32_t ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// U+2260, U+226E and U+226F are valid without STD3 rules, but Qt rejects them.
bool is_std3_valid_special(char32_t c) {
    return c == 0x2260 || c == 0x226E || c == 0x226F;
}

std::u32string to_code_points(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();)
        out.push_back(next_code_point(utf8, pos));
    return out;
}

// Step 1: mappings that Qt's tables get wrong for URLs. Appends what c maps to.
void premap(char32_t c, std::u32string& out) {
    switch (c) {
        case 0x3002:
        case 0xFF0E:
        case 0xFF61:
            out.push_back('.');
            return;
        // Unicode 15.1 mapping changes: case folding applied consistently...
        case 0x04C0:
            out.push_back(0x04CF);
            return;  // Cyrillic palochka
        case 0x1E9E:
            out.push_back(0x00DF);
            return;  // capital sharp s
        case 0x2132:
            out.push_back(0x214E);
            return;  // turned capital F
        case 0x2183:
            out.push_back(0x2184);
            return;  // reversed Roman numeral one hundred
        case 0x10C7:
            out.push_back(0x2D27);
            return;
        case 0x10CD:
            out.push_back(0x2D2D);
            return;
        // ...five corrected CJK compatibility ideographs...
        case 0x2F868:
            out.push_back(0x36FC);
            return;
        case 0x2F874:
            out.push_back(0x5F53);
            return;
        case 0x2F91F:
            out.push_back(0x243AB);
            return;
        case 0x2F95F:
            out.push_back(0x7AEE);
            return;
        case 0x2F9BF:
            out.push_back(0x45D7);
            return;
        // ...and default ignorables that are now ignored rather than disallowed.
        case 0x115F:
        case 0x1160:
        case 0x17B4:
        case 0x17B5:
        case 0x3164:
        case 0xFFA0:
            return;
        default:
            break;
    }
    if (c >= 0x10A0 && c <= 0x10C5) {  // Georgian capitals
        out.push_back(c - 0x10A0 + 0x2D00);
        return;
    }
    if (c >= 0x1D173 && c <= 0x1D17A)
        return;  // musical format controls
    // Compatibility forms of ASCII punctuation, which Qt rejects under STD3 rules.
    if (c >= 0xFF01 && c <= 0xFF5E) {  // fullwidth ASCII
        out.push_back(c - 0xFF01 + '!');
        return;
    }
    if (c >= 0xFE50 && c <= 0xFE6B) {  // small form variants
        static constexpr char32_t kSmallForms[] =
            U",\uFE51.\uFE53;:?!\uFE58(){}\uFE5D\uFE5E#&*+-<>=\uFE67\\$%@";
        out.push_back(kSmallForms[c - 0xFE50]);
        return;
    }
    if (c >= 0x2474 && c <= 0x2487) {  // parenthesized numbers 1 to 20
        out.push_back('(');
        const char32_t number = c - 0x2474 + 1;
        if (number >= 10)
            out.push_back('0' + number / 10);
        out.push_back('0' + number % 10);
        out.push_back(')');
        return;
    }
    if (c >= 0x249C && c <= 0x24B5) {  // parenthesized Latin letters
        out += U"(";
        out.push_back(c - 0x249C + 'a');
        out.push_back(')');
        return;
    }
    out.push_back(c);
}

std::u32string premap_all(std::u32string_view input) {
    std::u32string out;
    out.reserve(input.size());
    for (const char32_t c : input)
        premap(c, out);
    return out;
}

// Whether a piece may start at c without changing the mapping or NFC result: c is a
// starter that never composes with what precedes it and maps to such a starter.
bool is_piece_boundary(char32_t c) {
    if (QChar::combiningClass(c) != 0 || QChar::isMark(c))
        return false;
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) ||
        (c >= 0xD7B0 && c <= 0xD7FF)) {
        return false;  // conjoining jamo compose into syllables
    }
    if (c >= 0xAC00 && c <= 0xD7A3)
        return true;  // precomposed syllables
    return QChar::decompositionTag(c) == QChar::NoDecomposition;
}

// Maps one piece through Qt and returns the mapped, NFC code points.
std::optional<std::u32string> map_piece(std::u32string_view piece) {
    // The "0"s keep hyphens away from the label edges and keep the label non-empty;
    // digits never compose with anything.
    std::u32string wrapped = U"0";
    wrapped.append(piece);
    wrapped.push_back('0');
    const QByteArray ace =
        QUrl::toAce(QString::fromUcs4(wrapped.data(), static_cast<qsizetype>(wrapped.size())),
                    QUrl::IgnoreIDNWhitelist);
    if (ace.isEmpty())
        return std::nullopt;

    std::u32string mapped;
    const std::string_view text(ace.constData(), static_cast<std::size_t>(ace.size()));
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const std::string_view label = text.substr(start, dot - start);
        if (label.starts_with("xn--")) {
            auto decoded = punycode_decode(label.substr(4));
            if (!decoded)
                return std::nullopt;
            mapped += *decoded;
        } else {
            mapped.append(label.begin(), label.end());
        }
        if (dot == std::string_view::npos)
            break;
        mapped.push_back('.');
        start = dot + 1;
    }
    if (mapped.size() < 2 || mapped.front() != '0' || mapped.back() != '0')
        return std::nullopt;
    return mapped.substr(1, mapped.size() - 2);
}

// Step 2: the UTS #46 mapping and normalisation of premapped code points.
std::optional<std::u32string> map_domain(std::u32string_view input) {
    std::u32string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        const char32_t c = input[i];
        if (is_ascii(c) || is_std3_valid_special(c)) {
            // "<", "=", ">" with U+0338 compose to the three specials.
            if (i + 1 < input.size() && input[i + 1] == 0x0338 &&
                (c == '<' || c == '=' || c == '>')) {
                out.push_back(c == '<' ? 0x226E : c == '=' ? 0x2260 : 0x226F);
                i += 2;
                continue;
            }
            out.push_back(ascii_lower(c));
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < input.size() && !is_ascii(input[end]) && !is_std3_valid_special(input[end])) {
            ++end;
        }
        // A preceding letter or digit joins the first piece: "a" + U+0308 is "ä".
        std::u32string piece;
        if (!out.empty() && is_ascii_alnum(out.back())) {
            piece.push_back(out.back());
            out.pop_back();
        }
        for (std::size_t j = i; j < end; ++j) {
            if (piece.size() >= kPieceLength && is_piece_boundary(input[j])) {
                const auto mapped = map_piece(piece);
                if (!mapped)
                    return std::nullopt;
                out += *mapped;
                piece.clear();
            }
            piece.push_back(input[j]);
        }
        const auto mapped = map_piece(piece);
        if (!mapped)
            return std::nullopt;
        out += *mapped;
        i = end;
    }
    return out;
}

bool is_nfc(std::u32string_view label) {
    const QString text = QString::fromUcs4(label.data(), static_cast<qsizetype>(label.size()));
    return text.normalized(QString::NormalizationForm_C) == text;
}

// CheckJoiners: the CONTEXTJ rules for ZERO WIDTH NON-JOINER and JOINER.
bool joiners_allowed(std::u32string_view label) {
    constexpr unsigned char kVirama = 9;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D)
            continue;
        if (i > 0 && QChar::combiningClass(label[i - 1]) == kVirama)
            continue;
        if (label[i] == 0x200D)
            return false;
        // ZWNJ between a left- or dual-joining and a right- or dual-joining letter,
        // with transparent ones skipped.
        std::size_t before = i;
        while (before > 0 && QChar::joiningType(label[before - 1]) == QChar::Joining_Transparent) {
            --before;
        }
        std::size_t after = i + 1;
        while (after < label.size() &&
               QChar::joiningType(label[after]) == QChar::Joining_Transparent) {
            ++after;
        }
        if (before == 0 || after == label.size())
            return false;
        const auto left = QChar::joiningType(label[before - 1]);
        const auto right = QChar::joiningType(label[after]);
        if (left != QChar::Joining_Left && left != QChar::Joining_Dual)
            return false;
        if (right != QChar::Joining_Right && right != QChar::Joining_Dual)
            return false;
    }
    return true;
}

bool is_rtl_label(std::u32string_view label) {
    return std::any_of(label.begin(), label.end(), [](char32_t c) {
        const auto d = QChar::direction(c);
        return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
    });
}

// The bidi rule for one label of a domain that has right-to-left labels.
bool satisfies_bidi_rule(std::u32string_view label) {
    if (label.empty())
        return true;
    const auto first = QChar::direction(label.front());
    if (first != QChar::DirL && first != QChar::DirR && first != QChar::DirAL)
        return false;
    const bool rtl = first != QChar::DirL;
    bool has_en = false;
    bool has_an = false;
    for (const char32_t c : label) {
        const auto d = QChar::direction(c);
        has_en = has_en || d == QChar::DirEN;
        has_an = has_an || d == QChar::DirAN;
        const bool common = d == QChar::DirEN || d == QChar::DirES || d == QChar::DirCS ||
                            d == QChar::DirET || d == QChar::DirON || d == QChar::DirBN ||
                            d == QChar::DirNSM;
        const bool allowed =
            common ||
            (rtl ? d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN : d == QChar::DirL);
        if (!allowed)
            return false;
    }
    // The last code point that is not a non-spacing mark.
    auto last = label.rbegin();
    while (last != label.rend() && QChar::direction(*last) == QChar::DirNSM)
        ++last;
    if (last == label.rend())
        return false;
    const auto end = QChar::direction(*last);
    if (rtl) {
        if (end != QChar::DirR && end != QChar::DirAL && end != QChar::DirEN &&
            end != QChar::DirAN) {
            return false;
        }
        return !(has_en && has_an);
    }
    return end == QChar::DirL || end == QChar::DirEN;
}

struct Label {
    std::u32string unicode;  // what the checks see: decoded for "xn--" labels
    std::string ascii;       // the output form once known
};

// Step 3 for an "xn--" label: decode it and require that it was validly encoded.
bool decode_ace_label(std::u32string_view mapped, Label& label) {
    if (mapped.size() > kMaxLabelLength)
        return false;
    std::string ace;
    for (const char32_t c : mapped) {
        if (!is_ascii(c))
            return false;
        ace.push_back(static_cast<char>(c));
    }
    auto decoded = punycode_decode(std::string_view(ace).substr(4));
    if (!decoded || decoded->empty())
        return false;
    // A valid label is NFC, does not map to anything else, and could not be written
    // without Punycode.
    if (std::all_of(decoded->begin(), decoded->end(), is_ascii))
        return false;
    if (!is_nfc(*decoded))
        return false;
    const auto remapped = map_domain(premap_all(*decoded));
    if (!remapped || *remapped != *decoded)
        return false;
    label.unicode = std::move(*decoded);
    label.ascii = std::move(ace);
    return true;
}

std::optional<std::string> uts46_to_ascii(std::u32string_view input) {
    const std::u32string premapped = premap_all(input);
    // Refuse oversized labels before mapping them.
    std::size_t run = 0;
    bool run_needs_punycode = false;
    for (const char32_t c : premapped) {
        if (c == '.') {
            run = 0;
            run_needs_punycode = false;
            continue;
        }
        run_needs_punycode = run_needs_punycode || !is_ascii(c);
        if (++run > kMaxLabelLength && run_needs_punycode)
            return std::nullopt;
    }

    const auto mapped = map_domain(premapped);
    if (!mapped)
        return std::nullopt;

    std::vector<Label> labels;
    std::size_t start = 0;
    while (true) {
        const auto dot = mapped->find('.', start);
        const std::u32string_view text = std::u32string_view(*mapped).substr(
            start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
        Label label;
        if (text.size() >= 4 && text.substr(0, 4) == U"xn--") {
            if (!decode_ace_label(text, label))
                return std::nullopt;
            // A decoded label must not itself look encoded.
            if (label.unicode.size() >= 4 && label.unicode.substr(0, 4) == U"xn--") {
                return std::nullopt;
            }
        } else {
            label.unicode = text;
        }
        if (!label.unicode.empty() && QChar::isMark(label.unicode.front()))
            return std::nullopt;
        if (!joiners_allowed(label.unicode))
            return std::nullopt;
        labels.push_back(std::move(label));
        if (dot == std::u32string::npos)
            break;
        start = dot + 1;
    }

    const bool bidi_domain = std::any_of(labels.begin(), labels.end(),
                                         [](const Label& l) { return is_rtl_label(l.unicode); });
    if (bidi_domain) {
        for (const Label& label : labels) {
            if (!satisfies_bidi_rule(label.unicode))
                return std::nullopt;
        }
    }

    // Step 4.
    std::string out;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0)
            out.push_back('.');
        Label& label = labels[i];
        if (!label.ascii.empty()) {
            out += label.ascii;
        } else if (std::all_of(label.unicode.begin(), label.unicode.end(), is_ascii)) {
            for (const char32_t c : label.unicode)
                out.push_back(static_cast<char>(c));
        } else {
            if (label.unicode.size() > kMaxLabelLength)
                return std::nullopt;
            const auto encoded = punycode_encode(label.unicode);
            if (!encoded)
                return std::nullopt;
            out += "xn--";
            out += *encoded;
        }
    }
    return out;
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
    const bool ascii = std::all_of(domain.begin(), domain.end(),
                                   [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
    // An ASCII domain without "xn--" labels maps to its lower-case form: every ASCII
    // code point is valid or mapped to lower case when STD3 rules are off.
    if (ascii && !has_ace_label(domain)) {
        std::string out(domain);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    return uts46_to_ascii(to_code_points(domain));
}

}  // namespace url::detail
