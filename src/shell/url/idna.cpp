// Domain to ASCII: UTS #46 ToASCII with CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength off, CheckBidi and CheckJoiners on, non-transitional processing.
//
// ICU does the mapping, normalisation, Punycode and validity checks, with the Unicode data
// of the ICU in use; an ICU older than Unicode 15.1 first gets the mapping changes of
// 15.1 applied (idna_unicode_15_1.h). Around ICU, this file:
//  - ignores the errors that only the checks the URL Standard turns off report;
//  - rejects a Punycode label that decodes to one starting with "xn--": with CheckHyphens
//    off that is its own validity criterion, which ICU reports only as a hyphen in the
//    third and fourth positions;
//  - hands long domains to ICU in pieces of whole labels, because ICU's cost grows with
//    the number of non-ASCII labels times the length, and carries the bidi rule, which
//    spans the whole domain, across the pieces.

#include "shell/url/idna.h"

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url/idna_unicode_15_1.h"

namespace url::detail {

namespace {

constexpr std::uint32_t kOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                   UIDNA_NONTRANSITIONAL_TO_ASCII |
                                   UIDNA_NONTRANSITIONAL_TO_UNICODE;

// What only VerifyDnsLength and CheckHyphens report; both are off for URLs.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Domains up to this size go to ICU whole, longer ones in pieces of whole labels of about
// this size. A longer run between full stops that is not all ASCII is refused: no real
// label is that long (ICU's Punycode stops at 1000 code points), and as many labels made by
// compatibility characters such as U+2488 "1." it would cost ICU quadratic time.
constexpr std::size_t kPieceBytes = 4096;

// Punycode labels are capped so that every label produced decodes again (ICU refuses to
// decode much longer ones); real labels are at most 63 bytes.
constexpr std::size_t kMaxAceLabelBytes = 1024;

const UIDNA* uts46() {
    // Opened once and never closed: ICU's IDNA instances are immutable and thread-safe.
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(kOptions, &status);
        return U_SUCCESS(status) ? idna : nullptr;
    }();
    return instance;
}

struct Processed {
    std::string text;
    std::uint32_t errors = 0;
};

enum class Direction : std::uint8_t { ToAscii, ToUnicode };

// One ICU call. nullopt when ICU cannot process the input at all (a label too long for
// its Punycode, no memory).
std::optional<Processed> run_icu(std::string_view input, Direction direction) {
    constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max();
    const UIDNA* idna = uts46();
    if (idna == nullptr || input.size() > kMaxLength / 2)
        return std::nullopt;
    const auto convert =
        direction == Direction::ToAscii ? uidna_nameToASCII_UTF8 : uidna_nameToUnicodeUTF8;
    std::string out(input.size() + input.size() / 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t length =
            convert(idna, input.data(), static_cast<std::int32_t>(input.size()), out.data(),
                    static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
            out.resize(static_cast<std::size_t>(length));
            continue;
        }
        if (U_FAILURE(status) || length < 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return Processed{std::move(out), info.errors};
    }
    return std::nullopt;
}

bool has_error(const Processed& result, std::uint32_t errors) {
    return (result.errors & errors) != 0;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
           (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

template <typename Visit>
void for_each_label(std::string_view domain, Visit visit) {
    std::size_t start = 0;
    while (true) {
        const auto dot = domain.find('.', start);
        visit(domain.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return;
        start = dot + 1;
    }
}

bool has_ace_label(std::string_view domain) {
    bool found = false;
    for_each_label(domain,
                   [&](std::string_view label) { found = found || starts_with_ace_prefix(label); });
    return found;
}

// The ASCII form of one piece, or nullopt when UTS #46 reports an error for it.
std::optional<std::string> piece_to_ascii(std::string_view piece) {
    auto result = run_icu(piece, Direction::ToAscii);
    if (!result || has_error(*result, ~kIgnoredErrors))
        return std::nullopt;
    bool too_long = false;
    for_each_label(result->text, [&](std::string_view label) {
        too_long = too_long || (label.size() > kMaxAceLabelBytes && starts_with_ace_prefix(label));
    });
    if (too_long)
        return std::nullopt;
    // A decoded label starting with "xn--" shows up as hyphens in positions 3 and 4.
    if (has_error(*result, UIDNA_ERROR_HYPHEN_3_4)) {
        const auto decoded = run_icu(result->text, Direction::ToUnicode);
        if (!decoded || has_ace_label(decoded->text))
            return std::nullopt;
    }
    return std::move(result->text);
}

// ICU reports a bidi error when a domain has a right-to-left label and a label that
// breaks the bidi rule. Across pieces, each fact is asked for with a probe label: "1"
// breaks the rule and is not right-to-left, U+05D0 is right-to-left and keeps it.
bool reports_bidi_error(std::string_view piece, std::string_view probe) {
    std::string input(piece);
    input += '.';
    input += probe;
    const auto result = run_icu(input, Direction::ToAscii);
    return result && has_error(*result, UIDNA_ERROR_BIDI);
}

bool pieces_break_bidi_rule(const std::vector<std::string_view>& pieces) {
    const bool bidi_domain = std::any_of(pieces.begin(), pieces.end(), [](std::string_view p) {
        return reports_bidi_error(p, "1");
    });
    return bidi_domain && std::any_of(pieces.begin(), pieces.end(), [](std::string_view p) {
               return reports_bidi_error(p, "\u05D0");  // HEBREW LETTER ALEF
           });
}

// Length of the full stop at domain[pos] that UTS #46 maps to ".", or 0.
std::size_t full_stop_length(std::string_view domain, std::size_t pos) {
    static constexpr std::string_view kFullStops[] = {
        ".", "\u3002", "\uFF0E", "\uFF61"};  // ideographic, fullwidth, halfwidth
    for (const std::string_view stop : kFullStops) {
        if (domain.substr(pos, stop.size()) == stop)
            return stop.size();
    }
    return 0;
}

// Splits domain at full stops into pieces of whole labels, each at most kPieceBytes long
// or a single longer ASCII run. nullopt when a run is too long to be worth trying.
std::optional<std::vector<std::string_view>> split_into_pieces(std::string_view domain) {
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    std::size_t run_start = 0;
    std::size_t stop_before_run = 0;
    bool run_is_ascii = true;
    std::size_t pos = 0;
    while (true) {
        const bool at_end = pos == domain.size();
        const std::size_t stop = at_end ? 0 : full_stop_length(domain, pos);
        if (!at_end && stop == 0) {
            run_is_ascii = run_is_ascii && static_cast<std::uint8_t>(domain[pos]) < 0x80;
            ++pos;
            continue;
        }
        // The run [run_start, pos) is complete.
        if (pos - run_start > kPieceBytes && !run_is_ascii)
            return std::nullopt;
        if (pos - piece_start > kPieceBytes && run_start > piece_start) {
            // The run does not fit: the piece ends before it.
            pieces.push_back(domain.substr(piece_start, run_start - stop_before_run - piece_start));
            piece_start = run_start;
        }
        if (at_end) {
            pieces.push_back(domain.substr(piece_start));
            return pieces;
        }
        pos += stop;
        stop_before_run = stop;
        run_start = pos;
        run_is_ascii = true;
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
    std::string updated;
    if (icu_predates_unicode_15_1()) {
        updated = apply_unicode_15_1_mapping(domain);
        domain = updated;
    }
    if (domain.size() <= kPieceBytes)
        return piece_to_ascii(domain);

    const auto pieces = split_into_pieces(domain);
    if (!pieces)
        return std::nullopt;
    std::string out;
    out.reserve(domain.size());
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const auto ascii_piece = piece_to_ascii((*pieces)[i]);
        if (!ascii_piece)
            return std::nullopt;
        if (i > 0)
            out += '.';
        out += *ascii_piece;
    }
    if (pieces->size() > 1 && pieces_break_bidi_rule(*pieces))
        return std::nullopt;
    return out;
}

}  // namespace url::detail
