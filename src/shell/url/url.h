// WHATWG URL parsing for the shell: the basic URL parser, the URL record's getters and
// the application/x-www-form-urlencoded parser.
//
// Input is bytes meant as UTF-8. Invalid UTF-8 is decoded with U+FFFD replacement before
// parsing, so every byte string gives either a URL or a ParseError; nothing throws.
//
// Getters come in two families:
//  - the URL API forms (href, origin, protocol, username, password, host_and_port,
//    hostname, port, pathname, search, hash): exactly what a browser's URL object shows,
//    e.g. search() is "" or "?q", port() is "" or "8080";
//  - the raw record parts a router reads: scheme(), host(), port_number(), path(),
//    query(), fragment(), where "absent" and "empty" are told apart.
//
// A Url is immutable: there are no setters. Only UTF-8 is supported as query encoding.
// The library is standard C++ except for IDNA (non-ASCII and "xn--" domains), which ICU's
// common library (libicuuc) does behind one internal function; ICU is linked privately.
// Hosts are rejected that have a Punycode label of over 1024 bytes (longer ones would not
// decode again) or a non-ASCII run of over 4096 bytes between full stops; the second
// keeps parsing cost linear in the input length.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

// Why parsing failed. Only the errors that make the parser return failure are listed;
// the many non-fatal validation errors are not reported.
enum class ErrorCode : std::uint8_t {
    MissingScheme,           // no scheme, and no usable base URL
    HostMissing,             // special URL or "user@" with an empty host
    InvalidPort,             // port with a non-digit
    PortOutOfRange,          // port above 65535
    DomainToAscii,           // IDNA processing rejected the domain
    DomainInvalidCodePoint,  // domain contains a forbidden domain code point
    HostInvalidCodePoint,    // opaque host contains a forbidden host code point
    InvalidIpv4,             // looks like an IPv4 address but is not a valid one
    InvalidIpv6,             // bracketed host that is not a valid IPv6 address
};

struct ParseError {
    ErrorCode code;

    // Short English text, e.g. "invalid host", "missing scheme".
    std::string describe() const;

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

class Url {
  public:
    // --- URL API getters (serialised forms) ---

    std::string href() const;           // the whole serialised URL
    std::string origin() const;         // "scheme://host[:port]" or "null" for an opaque origin
    std::string protocol() const;       // scheme followed by ":"
    std::string username() const;       // percent-encoded
    std::string password() const;       // percent-encoded
    std::string host_and_port() const;  // the API's "host": hostname plus ":port" if any
    std::string hostname() const;       // serialised host, "" if absent
    std::string port() const;           // "" if absent or the scheme's default
    std::string pathname() const;       // same as path()
    std::string search() const;         // "" or "?" + query
    std::string hash() const;           // "" or "#" + fragment

    // --- Raw parts of the URL record ---

    std::string_view scheme() const { return scheme_; }  // ASCII lowercase, no ":"
    // Serialised host (domain, "1.2.3.4", "[::1]", opaque host or ""), absent if null.
    std::optional<std::string> host() const { return host_; }
    std::optional<std::uint16_t> port_number() const { return port_; }
    // Serialised path: the opaque path as is, or "/" + each segment.
    std::string path() const;
    // Segments of a hierarchical path; empty for an opaque path.
    const std::vector<std::string>& path_segments() const { return path_; }
    bool has_opaque_path() const { return has_opaque_path_; }
    std::optional<std::string> query() const { return query_; }        // without "?"
    std::optional<std::string> fragment() const { return fragment_; }  // without "#"

    bool is_special() const;
    bool has_credentials() const { return !username_.empty() || !password_.empty(); }

    friend bool operator==(const Url&, const Url&) = default;

  private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;  // hierarchical path segments
    std::string opaque_path_;        // used when has_opaque_path_
    bool has_opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses input (UTF-8 bytes) against an optional base URL.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded parsing: ordered (name, value) pairs, UTF-8 encoded,
// "+" read as a space, invalid UTF-8 after percent-decoding replaced with U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

// Percent-decodes bytes; "%" not followed by two hex digits is kept as is.
std::string percent_decode(std::string_view input);

}  // namespace url
