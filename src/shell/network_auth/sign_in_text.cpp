#include "shell/network_auth/sign_in_text.h"

#include <algorithm>
#include <cctype>

#include "shell/document/html_text.h"
#include "shell/network_auth/question_rules.h"
#include "shell/url/url.h"

namespace shell::network_auth {

namespace {

bool same_host(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The port `value` (a proxy variable) names for `host`, if it names that host.
std::optional<int> port_of(const std::string& value, std::string_view host) {
    std::string text = value;
    if (text.find("://") == std::string::npos) {
        text = "http://" + text;
    }
    const auto parsed = url::parse(text);
    if (!parsed) {
        return std::nullopt;
    }
    std::string name = parsed->hostname();
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    if (!same_host(name, host)) {
        return std::nullopt;
    }
    const std::string port = parsed->port();
    if (!port.empty()) {
        return std::stoi(port);
    }
    return parsed->protocol() == "https:" ? 443 : 80;
}

}  // namespace

std::string proxy_label(const Challenge& challenge) {
    if (challenge.port <= 0) {
        return challenge.host;
    }
    const bool v6 = challenge.host.find(':') != std::string::npos;
    return (v6 ? "[" + challenge.host + "]" : challenge.host) + ":" +
           std::to_string(challenge.port);
}

SignInText sign_in_text(const Challenge& challenge, bool rejected) {
    SignInText text;
    if (challenge.challenger == Challenger::Proxy) {
        text.title = "Proxy sign-in";
        text.question =
            "The proxy " + proxy_label(challenge) + " asks for a user name and password.";
        text.offer_remember = true;
    } else {
        text.title = "Sign in";
        text.question = challenge.origin + " asks for a user name and password.";
        if (challenge.origin.starts_with("http://")) {
            text.warning =
                "This site does not use a secure connection: your password is sent unencrypted.";
        }
    }
    if (!challenge.realm.empty()) {
        text.realm = "It says: \u201c" + challenge.realm + "\u201d";
    }
    if (rejected) {
        text.refused = "The user name or password was not accepted. Try again.";
    }
    return text;
}

int proxy_port(std::string_view host, std::string_view scheme,
               const std::function<std::optional<std::string>(const char*)>& variable) {
    const bool secure = scheme == "https" || scheme == "wss";
    const char* const secure_names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    const char* const plain_names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char* name : secure ? secure_names : plain_names) {
        const auto value = variable(name);
        if (!value || value->empty()) {
            continue;
        }
        if (const auto port = port_of(*value, host)) {
            return *port;
        }
    }
    return 0;
}

std::string proxy_sign_in_page(std::string_view product_name, std::string_view proxy,
                               std::string_view address) {
    const std::string name = html_text(product_name);
    return "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>" + name +
           "</title><style>body{font:16px system-ui,sans-serif;max-width:34em;"
           "margin:15vh auto;padding:0 1em}button{font:inherit;padding:.4em 1.4em}</style>"
           "<h1>The proxy needs a sign-in</h1><p>The proxy " +
           html_text(proxy) +
           " asks for a user name and password before the meeting can load. The question was "
           "cancelled.</p><p><button type=\"button\" autofocus data-address=\"" +
           html_text(address) +
           "\" onclick=\"location.replace(this.dataset.address)\">Retry</button></p></html>";
}

}  // namespace shell::network_auth
