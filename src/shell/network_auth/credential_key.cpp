#include "shell/network_auth/credential_key.h"

#include <algorithm>
#include <cctype>

namespace shell::network_auth {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string credential_key(const Challenge& challenge) {
    if (challenge.challenger == Challenger::Proxy) {
        std::string key = "proxy " + lower(challenge.host);
        if (challenge.port > 0) {
            key += ":" + std::to_string(challenge.port);
        }
        return key;
    }
    // The realm is the server's text: it may hold spaces; the origin holds none.
    return "site " + lower(challenge.origin) + " " + challenge.realm;
}

std::optional<std::string> keyring_secret(const Credential& credential) {
    if (credential.user.find_first_of("\r\n") != std::string::npos) {
        return std::nullopt;
    }
    return credential.user + "\n" + credential.password;
}

std::optional<Credential> credential_from_keyring(std::string_view secret) {
    const auto line_end = secret.find('\n');
    if (line_end == std::string_view::npos) {
        return std::nullopt;
    }
    return Credential{std::string(secret.substr(0, line_end)),
                      std::string(secret.substr(line_end + 1))};
}

}  // namespace shell::network_auth
