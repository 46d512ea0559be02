#pragma once

#include <map>
#include <optional>
#include <string>

#include "shell/network_auth/credential_key.h"

namespace shell::network_auth {

// What to do when the engine asks for a sign-in under a credential key.
enum class Reply {
    Give,   // give the credential known for the key, without asking
    Ask,    // ask the user
    Join,   // the user is being asked for this key already: wait for that answer
    Refuse  // the user cancelled this key: refuse until a load of their own
};

struct Decision {
    Reply reply = Reply::Ask;
    // Give: what to give. Ask: the user name to fill in, after a rejected answer.
    std::optional<Credential> credential;
    // Ask: the last credential given for the key was not accepted.
    bool rejected = false;

    bool operator==(const Decision&) const = default;
};

// The credentials of one run and the questions about them. The engine keeps a credential it
// was given and sends it again by itself: it asks again for the same key only when that
// credential was refused. So a key is answered without asking once, and each refusal after
// that asks the user once; the user is never asked twice at the same time for one key, and
// not again after Cancel until a load they start.
class SignInPolicy {
  public:
    Decision challenged(const std::string& key);
    // Whether the keyring should be looked up for `key` before deciding: once a run, while
    // nothing is known for it.
    bool needs_lookup(const std::string& key) const;
    // The keyring's answer for `key`; nullopt when it has none.
    void looked_up(const std::string& key, std::optional<Credential> stored);
    // The user's answer to the question about `key`: the credential, or nullopt for Cancel.
    void answered(const std::string& key, std::optional<Credential> credential);
    // The question about `key` went away unanswered (its page is gone): a later request asks.
    void withdrawn(const std::string& key);
    // The main frame loads an address of the network (Retry, Reload, another address).
    void load_started();

  private:
    struct Entry {
        std::optional<Credential> known;
        // The known credential went to the engine: another request for it means a refusal.
        bool given = false;
        bool looked_up = false;
        bool asking = false;
        bool cancelled = false;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace shell::network_auth
