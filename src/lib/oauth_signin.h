#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kSigninCommand = "open_oauth_signin";

// The system's opener, looked up on the search path.
#ifdef __APPLE__
inline constexpr std::string_view kSigninOpener = "open";
#else
inline constexpr std::string_view kSigninOpener = "xdg-open";
#endif

// "{base}/auth/signin?callbackUrl={base}/auth/desktop-bridge&auto=1"; the callback stays
// unencoded.
std::string signin_url(std::string_view base_url);

// One sign-in attempt: writes the marker file and the log lines under the home directory and
// runs the opener with the sign-in URL built on `base_url`. Returns the page's rejection text on
// failure. Blocks while the opener runs; writes nothing to standard error.
std::expected<void, std::string> open_oauth_signin(std::string_view base_url);

}  // namespace app
