// The basic URL parser: a state machine over the input, one handler per state.
//
// The input is processed as UTF-8 bytes rather than code points. Every decision the
// machine makes is about an ASCII character, and encoding a non-ASCII code point is the
// same as encoding each of its bytes, so after invalid UTF-8 has been replaced the two
// views give the same result without a decoding pass.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/url/host.h"
#include "shell/url/percent_encode.h"
#include "shell/url/scheme.h"
#include "shell/url/url.h"
#include "shell/url/utf8.h"

namespace url {

namespace {

constexpr int kEof = -1;

bool is_ascii_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_alphanumeric(int c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
char to_ascii_lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool ascii_iequals(std::string_view a, std::string_view lower_b) {
    return a.size() == lower_b.size() &&
           std::equal(a.begin(), a.end(), lower_b.begin(),
                      [](char x, char y) { return to_ascii_lower(x) == y; });
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || ascii_iequals(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") ||
           ascii_iequals(s, "%2e%2e");
}

// Bytes that end a run of ordinary code points in a state.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet byte_set(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes)
        set[static_cast<std::uint8_t>(c)] = true;
    return set;
}

constexpr ByteSet kNoStops{};
constexpr ByteSet kPathStops = byte_set("/?#");
constexpr ByteSet kSpecialPathStops = byte_set("/\\?#");
constexpr ByteSet kOpaquePathStops = byte_set("?#");
constexpr ByteSet kQueryStops = byte_set("#");
constexpr ByteSet kAuthorityStops = byte_set("@/?#");
constexpr ByteSet kSpecialAuthorityStops = byte_set("@/?#\\");
// Non-special hosts do not end at a backslash, but stopping there too is harmless.
constexpr ByteSet kHostStops = byte_set(":[]/?#\\");

bool is_c0_control_or_space(char c) {
    return static_cast<std::uint8_t>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Strips leading and trailing C0 controls and spaces, replaces invalid UTF-8 and drops
// tabs and newlines. Returns a view of input itself when nothing but trimming was needed.
std::string_view prepare_input(std::string_view input, std::string& storage) {
    while (!input.empty() && is_c0_control_or_space(input.front()))
        input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back()))
        input.remove_suffix(1);
    const bool needs_copy = std::any_of(input.begin(), input.end(), [](char c) {
        return static_cast<std::uint8_t>(c) >= 0x80 || is_tab_or_newline(c);
    });
    if (!needs_copy)
        return input;
    // Tabs and newlines are removed after decoding: inside a broken UTF-8 sequence they
    // still end that sequence.
    storage = detail::utf8_replacing_invalid(input);
    std::erase_if(storage, is_tab_or_newline);
    return storage;
}

}  // namespace

enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,  // also serves as the hostname state: they differ only for setters
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

class Parser {
  public:
    Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

    std::expected<Url, ParseError> run();

  private:
    using Result = std::expected<void, ErrorCode>;

    Result step();
    Result scheme_start();
    Result scheme();
    Result no_scheme();
    Result special_relative_or_authority();
    Result path_or_authority();
    Result relative();
    Result relative_slash();
    Result special_authority_slashes();
    Result special_authority_ignore_slashes();
    Result authority();
    Result host();
    Result port();
    Result file();
    Result file_slash();
    Result file_host();
    Result path_start();
    Result path();
    Result opaque_path();
    Result query();
    Result fragment();

    int at(std::ptrdiff_t index) const {
        return index >= 0 && index < size()
                   ? static_cast<std::uint8_t>(input_[static_cast<std::size_t>(index)])
                   : kEof;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    // "remaining starts with": the code point after c.
    bool remaining_starts_with(char expected) const { return at(pointer_ + 1) == expected; }
    // The input from c to the end.
    std::string_view from_pointer() const {
        return pointer_ < size() ? input_.substr(static_cast<std::size_t>(pointer_))
                                 : std::string_view{};
    }
    bool is_slash(int c) const { return c == '/' || (special_ && c == '\\'); }
    // Consumes c and the code points after it up to, not including, the first one in
    // stops or EOF, leaving the pointer on the last one consumed: the same as running
    // the state once per code point when none of them ends the run.
    std::string_view run_until(const ByteSet& stops) {
        const auto start = static_cast<std::size_t>(pointer_);
        std::size_t end = start + 1;
        while (end < input_.size() && !stops[static_cast<std::uint8_t>(input_[end])])
            ++end;
        pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
        return input_.substr(start, end - start);
    }

    void set_scheme(std::string scheme) {
        url_.scheme_ = std::move(scheme);
        special_ = detail::is_special_scheme(url_.scheme_);
    }
    void copy_authority_from_base() {
        url_.username_ = base_->username_;
        url_.password_ = base_->password_;
        url_.host_ = base_->host_;
        url_.port_ = base_->port_;
    }
    void start_query() {
        url_.query_.emplace();
        state_ = State::Query;
    }
    void start_fragment() {
        url_.fragment_.emplace();
        state_ = State::Fragment;
    }
    void shorten_path();

    std::string_view input_;
    const Url* base_;
    Url url_;
    State state_ = State::SchemeStart;
    std::ptrdiff_t pointer_ = 0;
    int c_ = kEof;
    std::string buffer_;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

std::expected<Url, ParseError> Parser::run() {
    // Each state reads c, may move the pointer back or ahead, and the loop then steps
    // forward; the run ends once the EOF code point has been handled.
    while (true) {
        c_ = at(pointer_);
        if (const Result result = step(); !result) {
            return std::unexpected(ParseError{result.error()});
        }
        if (pointer_ >= size())
            break;
        ++pointer_;
    }
    return std::move(url_);
}

Parser::Result Parser::step() {
    switch (state_) {
        case State::SchemeStart:
            return scheme_start();
        case State::Scheme:
            return scheme();
        case State::NoScheme:
            return no_scheme();
        case State::SpecialRelativeOrAuthority:
            return special_relative_or_authority();
        case State::PathOrAuthority:
            return path_or_authority();
        case State::Relative:
            return relative();
        case State::RelativeSlash:
            return relative_slash();
        case State::SpecialAuthoritySlashes:
            return special_authority_slashes();
        case State::SpecialAuthorityIgnoreSlashes:
            return special_authority_ignore_slashes();
        case State::Authority:
            return authority();
        case State::Host:
            return host();
        case State::Port:
            return port();
        case State::File:
            return file();
        case State::FileSlash:
            return file_slash();
        case State::FileHost:
            return file_host();
        case State::PathStart:
            return path_start();
        case State::Path:
            return path();
        case State::OpaquePath:
            return opaque_path();
        case State::Query:
            return query();
        case State::Fragment:
            return fragment();
    }
    return {};
}

Parser::Result Parser::scheme_start() {
    if (is_ascii_alpha(c_)) {
        buffer_.push_back(to_ascii_lower(c_));
        state_ = State::Scheme;
    } else {
        state_ = State::NoScheme;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::scheme() {
    if (is_ascii_alphanumeric(c_) || c_ == '+' || c_ == '-' || c_ == '.') {
        buffer_.push_back(to_ascii_lower(c_));
        return {};
    }
    if (c_ == ':') {
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme_ == "file") {
            // Validation error unless remaining starts with "//".
            state_ = State::File;
        } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::SpecialRelativeOrAuthority;
        } else if (special_) {
            state_ = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::PathOrAuthority;
            ++pointer_;
        } else {
            url_.has_opaque_path_ = true;
            state_ = State::OpaquePath;
        }
        return {};
    }
    // Not a scheme after all: start over from the first code point as a relative URL.
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return {};
}

Parser::Result Parser::no_scheme() {
    if (base_ == nullptr || (base_->has_opaque_path_ && c_ != '#')) {
        return std::unexpected(ErrorCode::MissingScheme);
    }
    if (base_->has_opaque_path_) {
        // Only a fragment can be resolved against a URL with an opaque path.
        set_scheme(base_->scheme_);
        url_.has_opaque_path_ = true;
        url_.opaque_path_ = base_->opaque_path_;
        url_.query_ = base_->query_;
        start_fragment();
    } else if (base_->scheme_ != "file") {
        state_ = State::Relative;
        --pointer_;
    } else {
        state_ = State::File;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::special_relative_or_authority() {
    if (c_ == '/' && remaining_starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
    } else {
        state_ = State::Relative;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::path_or_authority() {
    if (c_ == '/') {
        state_ = State::Authority;
    } else {
        state_ = State::Path;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::relative() {
    // The base is hierarchical and not a file URL here.
    set_scheme(base_->scheme_);
    if (is_slash(c_)) {
        state_ = State::RelativeSlash;
        return {};
    }
    copy_authority_from_base();
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c_ == '?') {
        start_query();
    } else if (c_ == '#') {
        start_fragment();
    } else if (c_ != kEof) {
        url_.query_.reset();
        shorten_path();
        state_ = State::Path;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::relative_slash() {
    if (is_slash(c_)) {
        state_ = special_ ? State::SpecialAuthorityIgnoreSlashes : State::Authority;
    } else {
        copy_authority_from_base();
        state_ = State::Path;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::special_authority_slashes() {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    if (c_ == '/' && remaining_starts_with('/')) {
        ++pointer_;
    } else {
        --pointer_;  // validation error: missing slashes are tolerated
    }
    return {};
}

Parser::Result Parser::special_authority_ignore_slashes() {
    if (c_ != '/' && c_ != '\\') {
        state_ = State::Authority;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::authority() {
    if (c_ == '@') {
        // Everything up to the last "@" is userinfo; earlier "@"s become "%40".
        if (at_sign_seen_)
            (password_token_seen_ ? url_.password_ : url_.username_) += "%40";
        at_sign_seen_ = true;
        for (const char code_point : buffer_) {
            if (code_point == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            detail::append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                                           code_point, detail::kUserinfoSet);
        }
        buffer_.clear();
        return {};
    }
    if (c_ == kEof || is_slash(c_) || c_ == '?' || c_ == '#') {
        if (at_sign_seen_ && buffer_.empty())
            return std::unexpected(ErrorCode::HostMissing);
        // Rewind so the host state reads the buffer again.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
        return {};
    }
    buffer_.append(run_until(special_ ? kSpecialAuthorityStops : kAuthorityStops));
    return {};
}

Parser::Result Parser::host() {
    if (c_ == ':' && !inside_brackets_) {
        if (buffer_.empty())
            return std::unexpected(ErrorCode::HostMissing);
        auto parsed = detail::parse_host(buffer_, !special_);
        if (!parsed)
            return std::unexpected(parsed.error());
        url_.host_ = std::move(*parsed);
        buffer_.clear();
        state_ = State::Port;
        return {};
    }
    if (c_ == kEof || is_slash(c_) || c_ == '?' || c_ == '#') {
        --pointer_;
        if (special_ && buffer_.empty())
            return std::unexpected(ErrorCode::HostMissing);
        auto parsed = detail::parse_host(buffer_, !special_);
        if (!parsed)
            return std::unexpected(parsed.error());
        url_.host_ = std::move(*parsed);
        buffer_.clear();
        state_ = State::PathStart;
        return {};
    }
    if (c_ == '[' || c_ == ']') {
        inside_brackets_ = c_ == '[';
        buffer_.push_back(static_cast<char>(c_));
    } else {
        buffer_.append(run_until(kHostStops));
    }
    return {};
}

Parser::Result Parser::port() {
    if (is_ascii_digit(c_)) {
        buffer_.push_back(static_cast<char>(c_));
        return {};
    }
    if (c_ == kEof || is_slash(c_) || c_ == '?' || c_ == '#') {
        if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char digit : buffer_) {
                port = port * 10 + static_cast<std::uint32_t>(digit - '0');
                if (port > 65535)
                    return std::unexpected(ErrorCode::PortOutOfRange);
            }
            if (port == detail::default_port(url_.scheme_)) {
                url_.port_.reset();
            } else {
                url_.port_ = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
        return {};
    }
    return std::unexpected(ErrorCode::InvalidPort);
}

Parser::Result Parser::file() {
    set_scheme("file");
    url_.host_.emplace();
    if (c_ == '/' || c_ == '\\') {
        state_ = State::FileSlash;
        return {};
    }
    if (base_ == nullptr || base_->scheme_ != "file") {
        state_ = State::Path;
        --pointer_;
        return {};
    }
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c_ == '?') {
        start_query();
    } else if (c_ == '#') {
        start_fragment();
    } else if (c_ != kEof) {
        url_.query_.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
        } else {
            // A drive letter replaces the base path entirely.
            url_.path_.clear();
        }
        state_ = State::Path;
        --pointer_;
    }
    return {};
}

Parser::Result Parser::file_slash() {
    if (c_ == '/' || c_ == '\\') {
        state_ = State::FileHost;
        return {};
    }
    if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        // "/path" on a drive-letter base stays on that drive.
        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
            is_normalized_windows_drive_letter(base_->path_.front())) {
            url_.path_.push_back(base_->path_.front());
        }
    }
    state_ = State::Path;
    --pointer_;
    return {};
}

Parser::Result Parser::file_host() {
    if (c_ != kEof && c_ != '/' && c_ != '\\' && c_ != '?' && c_ != '#') {
        buffer_.push_back(static_cast<char>(c_));
        return {};
    }
    --pointer_;
    if (is_windows_drive_letter(buffer_)) {
        // "file://C:/" is a drive letter, not a host: the buffer becomes the first
        // path segment in the path state.
        state_ = State::Path;
    } else if (buffer_.empty()) {
        url_.host_.emplace();
        state_ = State::PathStart;
    } else {
        auto parsed = detail::parse_host(buffer_, false);
        if (!parsed)
            return std::unexpected(parsed.error());
        if (*parsed == "localhost")
            parsed->clear();
        url_.host_ = std::move(*parsed);
        buffer_.clear();
        state_ = State::PathStart;
    }
    return {};
}

Parser::Result Parser::path_start() {
    if (special_) {
        state_ = State::Path;
        if (c_ != '/' && c_ != '\\')
            --pointer_;
    } else if (c_ == '?') {
        start_query();
    } else if (c_ == '#') {
        start_fragment();
    } else if (c_ != kEof) {
        state_ = State::Path;
        if (c_ != '/')
            --pointer_;
    }
    return {};
}

Parser::Result Parser::path() {
    const bool slash = is_slash(c_);
    if (c_ != kEof && !slash && c_ != '?' && c_ != '#') {
        // Take the whole run up to the next delimiter at once.
        detail::append_percent_encoded(
            buffer_, run_until(special_ ? kSpecialPathStops : kPathStops), detail::kPathSet);
        return {};
    }
    if (is_double_dot_segment(buffer_)) {
        shorten_path();
        // "a/.." keeps a trailing slash.
        if (!slash)
            url_.path_.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
        if (!slash)
            url_.path_.emplace_back();
    } else {
        if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
            buffer_[1] = ':';
        }
        url_.path_.push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c_ == '?')
        start_query();
    if (c_ == '#')
        start_fragment();
    return {};
}

Parser::Result Parser::opaque_path() {
    if (c_ == '?' || c_ == '#' || c_ == kEof) {
        // Trailing spaces are dropped so that the path reads back the same however the
        // URL is later serialised.
        const auto end = url_.opaque_path_.find_last_not_of(' ');
        url_.opaque_path_.erase(end == std::string::npos ? 0 : end + 1);
    }
    if (c_ == '?') {
        start_query();
    } else if (c_ == '#') {
        start_fragment();
    } else if (c_ != kEof) {
        detail::append_percent_encoded(url_.opaque_path_, run_until(kOpaquePathStops),
                                       detail::kC0ControlSet);
    }
    return {};
}

Parser::Result Parser::query() {
    // Encoding is always UTF-8, so each byte can be encoded as it comes.
    if (c_ == '#') {
        start_fragment();
    } else if (c_ != kEof) {
        // Take everything up to the fragment at once.
        detail::append_percent_encoded(*url_.query_, run_until(kQueryStops),
                                       special_ ? detail::kSpecialQuerySet : detail::kQuerySet);
    }
    return {};
}

Parser::Result Parser::fragment() {
    if (c_ != kEof) {
        detail::append_percent_encoded(*url_.fragment_, run_until(kNoStops), detail::kFragmentSet);
    }
    return {};
}

void Parser::shorten_path() {
    // A file URL's drive letter is never popped.
    if (url_.scheme_ == "file" && url_.path_.size() == 1 &&
        is_normalized_windows_drive_letter(url_.path_.front())) {
        return;
    }
    if (!url_.path_.empty())
        url_.path_.pop_back();
}

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
    std::string storage;
    const std::string_view prepared = prepare_input(input, storage);
    return Parser(prepared, base).run();
}

}  // namespace url
