#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::network_auth {

// Who asks for a user name and password: the proxy between the program and the network, or a
// site (any origin the window's page loads from).
enum class Challenger { Proxy, Site };

// One request for a sign-in, as the engine tells it.
struct Challenge {
    Challenger challenger = Challenger::Site;
    // The proxy's host and port (port 0 when it is not known), or the site's origin
    // ("scheme://host[:port]").
    std::string host;
    int port = 0;
    std::string origin;
    // What the server calls the protected area; its own text, shown as such.
    std::string realm;
};

struct Credential {
    std::string user;
    std::string password;

    bool operator==(const Credential&) const = default;
};

// What a credential is kept under: a proxy by its host and port, whatever it calls its realm
// (one proxy, one account); a site by its origin and realm, as HTTP scopes a protection space.
// Hosts compare without regard to case.
std::string credential_key(const Challenge& challenge);

// The keyring holds a credential as one secret: the user name, a line break, the password.
// A user name with a line break cannot be kept (HTTP's schemes take none anyway).
std::optional<std::string> keyring_secret(const Credential& credential);
std::optional<Credential> credential_from_keyring(std::string_view secret);

}  // namespace shell::network_auth
