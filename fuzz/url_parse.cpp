// The URL parser on arbitrary bytes, with and without a base URL. Every URL it returns must
// serialise to printable ASCII, re-parse to the same href and record (also against any base),
// and agree with its own getters.
//
// Input: one selector byte, then the text. Selector 0: no base. Selector 1: "base NUL input".
// Other selectors: one of a few fixed bases.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/url/url.h"

namespace {

constexpr std::array<std::string_view, 8> kBases{
    "http://example.org/foo/bar",
    "http://user:pass@[::1]:8080/a/b?q=1#f",
    "file:///C:/dir/file",
    "file://host/share/x",
    "sc://h/p/q",
    "about:blank",
    "web+demo:/.//not-a-host/",
    "solvarinde://auth/done?token=x",
};

bool is_printable_ascii(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

bool is_scheme(std::string_view scheme) {
    if (scheme.empty() || scheme[0] < 'a' || scheme[0] > 'z') {
        return false;
    }
    for (char c : scheme) {
        const bool allowed =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// The URL serializer, written out from the record's raw parts.
std::string serialise_from_parts(const url::Url& u) {
    std::string out(u.scheme());
    out += ':';
    if (const auto host = u.host()) {
        out += "//";
        if (u.has_credentials()) {
            out += u.username();
            if (!u.password().empty()) {
                out += ':' + u.password();
            }
            out += '@';
        }
        out += *host;
        if (const auto port = u.port_number()) {
            out += ':' + std::to_string(*port);
        }
    } else if (!u.has_opaque_path() && u.path_segments().size() > 1 &&
               u.path_segments().front().empty()) {
        out += "/.";
    }
    out += u.path();
    if (const auto query = u.query()) {
        out += '?' + *query;
    }
    if (const auto fragment = u.fragment()) {
        out += '#' + *fragment;
    }
    return out;
}

void check_url(const url::Url& u, const url::Url* other_base) {
    const std::string href = u.href();
    fuzz::check(is_printable_ascii(href), "href is not printable ASCII", href);
    fuzz::check(is_scheme(u.scheme()), "scheme is not a lower-case scheme", href);
    fuzz::check(serialise_from_parts(u) == href, "href disagrees with the record's parts", href);

    fuzz::check(u.protocol() == std::string(u.scheme()) + ":", "protocol", href);
    fuzz::check(u.hostname() == u.host().value_or(""), "hostname", href);
    fuzz::check(u.pathname() == u.path(), "pathname", href);
    const std::string port = u.port_number() ? std::to_string(*u.port_number()) : "";
    fuzz::check(u.port() == port, "port", href);
    fuzz::check(u.host_and_port() == u.hostname() + (port.empty() ? "" : ":" + port),
                "host_and_port", href);
    const std::string query = u.query().value_or("");
    fuzz::check(u.search() == (query.empty() ? "" : "?" + query), "search", href);
    const std::string fragment = u.fragment().value_or("");
    fuzz::check(u.hash() == (fragment.empty() ? "" : "#" + fragment), "hash", href);
    fuzz::check(!u.has_opaque_path() || !u.host(), "opaque path with a host", href);
    fuzz::check(is_printable_ascii(u.origin()), "origin is not printable ASCII", href);

    const auto again = url::parse(href);
    fuzz::check(again.has_value(), "href does not parse", href);
    fuzz::check(again->href() == href, "href changes on re-parsing", href + " -> " + again->href());
    fuzz::check(*again == u, "re-parsing the href gives another record", href);
    if (other_base != nullptr) {
        const auto against_base = url::parse(href, other_base);
        fuzz::check(against_base.has_value() && against_base->href() == href,
                    "an absolute href depends on the base", href);
    }
}

void check_result(const std::expected<url::Url, url::ParseError>& result, const url::Url* base) {
    if (result) {
        check_url(*result, base);
    } else {
        fuzz::check(!result.error().describe().empty(), "error without a description");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::expected<url::Url, url::ParseError> base = std::unexpected(url::ParseError{});
    if (selector == 1) {
        const std::size_t cut = text.find('\0');
        if (cut == std::string_view::npos) {
            return 0;
        }
        base = url::parse(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    } else if (selector >= 2) {
        base = url::parse(kBases[selector % kBases.size()]);
        fuzz::check(base.has_value(), "a fixed base does not parse");
    }

    const url::Url* base_url = base ? &*base : nullptr;
    if (base_url != nullptr) {
        check_url(*base_url, nullptr);
    }
    check_result(url::parse(text), base_url);
    if (base_url != nullptr) {
        check_result(url::parse(text, base_url), base_url);
    }
    return 0;
}
