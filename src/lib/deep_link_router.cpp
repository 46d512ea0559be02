#include "lib/deep_link_router.h"

#include <memory>
#include <optional>

#include "shell/api/app_handle.h"
#include "shell/api/window.h"

namespace app {

namespace {

constexpr std::string_view kRouteHost = "auth";
constexpr std::string_view kRoutePath = "/done";
constexpr std::string_view kTokenName = "token";
constexpr std::size_t kMaxTokenBytes = 256;
constexpr std::string_view kMainWindow = "main";
constexpr std::string_view kRedeemPath = "/api/auth/desktop-redeem?token=";

bool copied_unchanged(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '_';
}

std::optional<std::string> first_token(const url::Url& link) {
    std::optional<std::string> query = link.query();
    if (!query) {
        return std::nullopt;
    }
    for (auto& [name, value] : url::parse_form_urlencoded(*query)) {
        if (name == kTokenName) {
            return std::move(value);
        }
    }
    return std::nullopt;
}

void route_one(shell::AppHandle& app, const url::Url& link, std::string_view base,
               const LineWriter& diagnostics) {
    if (link.scheme() != kDeepLinkScheme) {
        diagnostics("[deep-link] ignoring non-solvarinde url: " + link.href());
        return;
    }
    const std::optional<std::string> host = link.host();
    const std::string path = link.path();
    if (!host || *host != kRouteHost || path != kRoutePath) {
        diagnostics("[deep-link] unknown route: host=" + host.value_or("") + " path=" + path);
        return;
    }
    const std::optional<std::string> token = first_token(link);
    if (!token) {
        diagnostics("[deep-link] auth/done arrived without ?token=");
        return;
    }
    if (token->empty() || token->size() > kMaxTokenBytes) {
        diagnostics("[deep-link] auth/done token is empty or absurdly long; ignoring");
        return;
    }
    const std::string redeem_text =
        std::string(base) + std::string(kRedeemPath) + encode_token(*token);

    std::shared_ptr<shell::Window> window = app.get_webview_window(kMainWindow);
    if (!window) {
        diagnostics("[deep-link] no main window; dropping redeem");
        return;
    }
    // Bringing the window forward is a courtesy: its failures do not stop the redeem.
    (void)window->show();
    (void)window->set_focus();

    auto redeem = url::parse(redeem_text);
    if (!redeem) {
        diagnostics("[deep-link] could not parse redeem url: " + redeem.error().describe());
        return;
    }
    if (auto navigated = window->navigate(*redeem); !navigated) {
        diagnostics("[deep-link] window.navigate failed: " + navigated.error());
    }
}

}  // namespace

std::string encode_token(std::string_view token) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(token.size() * 3);
    for (char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (copied_unchanged(byte)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

void route_deep_links(shell::AppHandle& app, std::span<const url::Url> urls,
                      std::string_view service_base_url, const LineWriter& diagnostics) {
    for (const url::Url& link : urls) {
        route_one(app, link, service_base_url, diagnostics);
    }
}

}  // namespace app
