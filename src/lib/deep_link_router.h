#pragma once

#include <span>
#include <string>
#include <string_view>

#include "lib/diagnostics.h"
#include "shell/url/url.h"

namespace shell {
class AppHandle;
}

namespace app {

inline constexpr std::string_view kDeepLinkScheme = "solvarinde";

// Redeems sign-in links: solvarinde://auth/done?token=T navigates the main window to
// {base}/api/auth/desktop-redeem?token={T percent-encoded}. Every other outcome is one line on
// `diagnostics`. The token never reaches any output.
void route_deep_links(shell::AppHandle& app, std::span<const url::Url> urls,
                      std::string_view service_base_url, const LineWriter& diagnostics);

// Copies A-Z, a-z, 0-9, "-" and "_"; writes every other byte as %XX in upper case.
std::string encode_token(std::string_view token);

}  // namespace app
