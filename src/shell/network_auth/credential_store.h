#pragma once

#include <QString>

#include <optional>
#include <string>

#include "shell/network_auth/credential_key.h"

namespace shell::network_auth {

// The credentials the user asked to remember, in the desktop's keyring through the Secret
// Service; never in a file of the program's. Each is one item of `service` (the product's
// name) under its credential key.
class CredentialStore {
  public:
    explicit CredentialStore(QString service);

    // Waits in a nested event loop for the keyring's answer (the keyring may ask the user to
    // unlock it first): nullopt when it holds nothing for `key` or cannot be reached.
    std::optional<Credential> read(const std::string& key) const;
    // Each said on standard error when it fails; the secret never is.
    void write(const std::string& key, const Credential& credential) const;
    void remove(const std::string& key) const;

  private:
    QString service_;
};

}  // namespace shell::network_auth
