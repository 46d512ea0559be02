#include "shell/network_auth/sign_in_policy.h"

#include <utility>

namespace shell::network_auth {

Decision SignInPolicy::challenged(const std::string& key) {
    Entry& entry = entries_[key];
    if (entry.asking) {
        return {Reply::Join, std::nullopt, false};
    }
    if (entry.cancelled) {
        return {Reply::Refuse, std::nullopt, false};
    }
    if (entry.known && !entry.given) {
        entry.given = true;
        return {Reply::Give, entry.known, false};
    }
    const bool rejected = entry.given;
    std::optional<Credential> fill;
    if (rejected && entry.known) {
        // The user name stays; the refused password is forgotten.
        fill = Credential{entry.known->user, {}};
    }
    entry.known.reset();
    entry.given = false;
    entry.asking = true;
    return {Reply::Ask, fill, rejected};
}

bool SignInPolicy::needs_lookup(const std::string& key) const {
    const auto found = entries_.find(key);
    return found == entries_.end() ||
           (!found->second.looked_up && !found->second.known && !found->second.given &&
            !found->second.asking && !found->second.cancelled);
}

void SignInPolicy::looked_up(const std::string& key, std::optional<Credential> stored) {
    Entry& entry = entries_[key];
    entry.looked_up = true;
    if (stored && !entry.known && !entry.given) {
        entry.known = std::move(stored);
    }
}

void SignInPolicy::answered(const std::string& key, std::optional<Credential> credential) {
    Entry& entry = entries_[key];
    entry.asking = false;
    entry.looked_up = true;
    if (credential) {
        entry.known = std::move(credential);
        entry.given = true;
        entry.cancelled = false;
    } else {
        entry.cancelled = true;
    }
}

void SignInPolicy::withdrawn(const std::string& key) {
    entries_[key].asking = false;
}

void SignInPolicy::load_started() {
    for (auto& [key, entry] : entries_) {
        entry.cancelled = false;
    }
}

}  // namespace shell::network_auth
