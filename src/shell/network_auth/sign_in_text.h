#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/network_auth/credential_key.h"

namespace shell::network_auth {

// What a sign-in question says. Every text is plain text: the realm is the server's.
struct SignInText {
    std::string title;
    // Who asks: the proxy's host and port, or the site's origin; never the page's address.
    std::string question;
    // The realm, quoted; empty when the server gave none.
    std::string realm;
    // Over plain http: the password travels unencrypted.
    std::string warning;
    // After a refused answer.
    std::string refused;
    // The proxy's credential may be kept in the keyring.
    bool offer_remember = false;
};

SignInText sign_in_text(const Challenge& challenge, bool rejected);

// The proxy as the user knows it: "host:port", or the host alone when its port is not known.
std::string proxy_label(const Challenge& challenge);

// The port of the proxy `host` for a request of `scheme` ("http" or "https"), from the proxy
// variables the engine follows (`https_proxy` or `http_proxy`, then `all_proxy`, lower case
// before upper case); 0 when none of them names that host. A variable without a port means the
// proxy's default, 80. `variable` reads the environment.
int proxy_port(std::string_view host, std::string_view scheme,
               const std::function<std::optional<std::string>(const char*)>& variable);

// The program's page after the user cancelled the proxy's question: the proxy needs a sign-in,
// and Retry loads `address` again.
std::string proxy_sign_in_page(std::string_view product_name, std::string_view proxy,
                               std::string_view address);

}  // namespace shell::network_auth
