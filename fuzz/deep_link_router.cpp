// The deep-link router on delivered URLs, against a fake application. Each URL must give
// exactly the outcome its scheme, route and token call for; no diagnostic line may carry the
// token, its encoded form or the redeem URL; and a delivery of many URLs gives the same lines
// as those URLs delivered one by one.
//
// Input: one byte of switches (bit 0: no main window, bit 1: navigation fails, bit 2: showing
// fails, bit 3: focusing fails, bit 4: the https service), then one URL per line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_app.h"
#include "fuzz_check.h"
#include "lib/deep_link_router.h"
#include "shell/url/url.h"

namespace {

constexpr std::string_view kRedeemPath = "/api/auth/desktop-redeem?token=";
constexpr std::size_t kMaxTokenBytes = 256;

struct Switches {
    bool no_main_window = false;
    bool navigation_fails = false;
    bool show_fails = false;
    bool focus_fails = false;
    std::string_view base;
};

void set_up(fake::App& app, const Switches& switches) {
    if (switches.no_main_window) {
        app.windows.clear();
    }
    if (switches.navigation_fails) {
        app.failing.insert("navigate");
    }
    if (switches.show_fails) {
        app.failing.insert("show");
    }
    if (switches.focus_fails) {
        app.failing.insert("set_focus");
    }
}

// Written out independently of the router: the unreserved bytes stay, all others become %XX.
std::string encoded(std::string_view token) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
        if (kept) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::optional<std::string> first_token(const url::Url& link) {
    if (!link.query()) {
        return std::nullopt;
    }
    for (auto& [name, value] : url::parse_form_urlencoded(*link.query())) {
        if (name == "token") {
            return value;
        }
    }
    return std::nullopt;
}

struct Outcome {
    std::vector<std::string> lines;
    std::optional<std::string> navigation;
};

Outcome expected_outcome(const url::Url& link, const Switches& switches) {
    if (link.scheme() != "solvarinde") {
        return {{"[deep-link] ignoring non-solvarinde url: " + link.href()}, {}};
    }
    if (link.host() != "auth" || link.path() != "/done") {
        return {{"[deep-link] unknown route: host=" + link.host().value_or("") +
                 " path=" + link.path()},
                {}};
    }
    const std::optional<std::string> token = first_token(link);
    if (!token) {
        return {{"[deep-link] auth/done arrived without ?token="}, {}};
    }
    if (token->empty() || token->size() > kMaxTokenBytes) {
        return {{"[deep-link] auth/done token is empty or absurdly long; ignoring"}, {}};
    }
    if (switches.no_main_window) {
        return {{"[deep-link] no main window; dropping redeem"}, {}};
    }
    if (switches.navigation_fails) {
        return {{"[deep-link] window.navigate failed: navigate failed"}, {}};
    }
    return {{}, std::string(switches.base) + std::string(kRedeemPath) + encoded(*token)};
}

Outcome route(std::span<const url::Url> links, const Switches& switches) {
    fake::App app;
    set_up(app, switches);
    Outcome outcome;
    app::route_deep_links(app, links, switches.base,
                          [&](std::string_view line) { outcome.lines.emplace_back(line); });
    fuzz::check(app.navigations.size() <= links.size(), "more navigations than links");
    if (links.size() == 1 && !app.navigations.empty()) {
        fuzz::check(app.navigations.size() == 1, "one link navigated twice");
        outcome.navigation = app.navigations.front();
    }
    return outcome;
}

// The token must not reach a line. For a link with a token every expected line is fixed text,
// so a token found in a line is a leak unless it is short enough to be part of that text.
void check_no_leak(const url::Url& link, const std::vector<std::string>& lines,
                   const std::vector<std::string>& expected_lines, const Switches& switches) {
    if (link.scheme() != "solvarinde" || link.host() != "auth" || link.path() != "/done") {
        return;
    }
    const std::optional<std::string> token = first_token(link);
    if (!token || token->empty()) {
        return;
    }
    const std::string secrets[] = {*token, encoded(*token),
                                   std::string(switches.base) + std::string(kRedeemPath)};
    for (const std::string& secret : secrets) {
        bool in_fixed_text = false;
        for (const std::string& line : expected_lines) {
            in_fixed_text = in_fixed_text || line.find(secret) != std::string::npos;
        }
        for (const std::string& line : lines) {
            fuzz::check(in_fixed_text || line.find(secret) == std::string::npos,
                        "a line carries the token", line);
        }
    }
}

void check_redeem(const std::string& navigation, const std::string& token) {
    const auto redeem = url::parse(navigation);
    fuzz::check(redeem.has_value() && redeem->href() == navigation,
                "the redeem URL is not its own serialisation", navigation);
    const auto pairs = url::parse_form_urlencoded(redeem->query().value_or(""));
    fuzz::check(pairs.size() == 1 && pairs[0].first == "token" && pairs[0].second == token,
                "the redeem URL does not carry the token back", navigation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Switches switches;
    switches.no_main_window = (data[0] & 1) != 0;
    switches.navigation_fails = (data[0] & 2) != 0;
    switches.show_fails = (data[0] & 4) != 0;
    switches.focus_fails = (data[0] & 8) != 0;
    switches.base = (data[0] & 16) != 0 ? "https://meet.solvarinde.com" : "http://127.0.0.1:18765";

    std::vector<url::Url> links;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (auto parsed = url::parse(rest.substr(0, end))) {
            links.push_back(std::move(*parsed));
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }

    std::vector<std::string> all_lines;
    for (const url::Url& link : links) {
        const Outcome expected = expected_outcome(link, switches);
        const Outcome got = route(std::span(&link, 1), switches);
        check_no_leak(link, got.lines, expected.lines, switches);
        fuzz::check(got.lines == expected.lines, "unexpected diagnostic lines", link.href());
        fuzz::check(got.navigation == expected.navigation, "unexpected navigation", link.href());
        if (got.navigation) {
            check_redeem(*got.navigation, *first_token(link));
        }
        all_lines.insert(all_lines.end(), got.lines.begin(), got.lines.end());
    }
    fuzz::check(route(links, switches).lines == all_lines,
                "a delivery of many links differs from the links one by one");
    return 0;
}
