// The open scope's check on arbitrary addresses. Beyond not crashing or hanging, an accepted
// address must start with one of the four prefixes followed by a word character, and a plain
// ASCII address of that shape must be accepted.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "shell/opener/open_scope.h"

namespace {

constexpr std::array<std::string_view, 4> kPrefixes{"mailto:", "tel:", "http://", "https://"};

bool is_ascii_word(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool is_ascii_printable(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() <= 0x7E;
}

// Where the text after the prefix starts, or -1 without one.
qsizetype after_prefix(const QString& address) {
    for (std::string_view prefix : kPrefixes) {
        if (address.startsWith(QLatin1StringView(prefix.data(), prefix.size()))) {
            return static_cast<qsizetype>(prefix.size());
        }
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const shell::opener::OpenScope scope;
    fuzz::check(scope.is_valid(), "the default open scope does not compile");

    const QString address =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const bool accepted = scope.accepts(address);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const qsizetype start = after_prefix(address);
    if (accepted) {
        fuzz::check(start >= 0, "accepted without a mailto, tel, http or https prefix", text);
        fuzz::check(address.size() >= start + 2,
                    "accepted with less than two characters after "
                    "the prefix",
                    text);
        const QChar first = address[start];
        fuzz::check(first.unicode() >= 0x80 || is_ascii_word(first),
                    "accepted with a non-word character after the prefix", text);
    }
    if (start >= 0 && address.size() >= start + 2 && is_ascii_word(address[start]) &&
        is_ascii_printable(address[start + 1])) {
        fuzz::check(accepted, "a plain address of the scope's shape was refused", text);
    }
    // Only the address's start decides: text added at its end cannot turn a refusal around.
    if (!accepted && start < 0) {
        fuzz::check(!scope.accepts(address + QStringLiteral("x_y")), "a suffix changed the verdict",
                    text);
    }
    return 0;
}
