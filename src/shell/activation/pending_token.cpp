#include "shell/activation/pending_token.h"

#include <utility>

namespace shell::activation {

void PendingToken::offer(std::string token) {
    std::lock_guard lock(mutex_);
    if (token.empty()) {
        token_.reset();
    } else {
        token_ = std::move(token);
    }
}

std::optional<std::string> PendingToken::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(token_, std::nullopt);
}

void PendingToken::withdraw(const std::string& token) {
    std::lock_guard lock(mutex_);
    if (token_ && *token_ == token) {
        token_.reset();
    }
}

PendingToken& pending_token() {
    static PendingToken slot;
    return slot;
}

OfferedToken::OfferedToken(PendingToken& slot, std::string token)
    : slot_(slot), token_(std::move(token)) {
    if (!token_.empty()) {
        slot_.offer(token_);
    }
}

OfferedToken::~OfferedToken() {
    if (!token_.empty()) {
        slot_.withdraw(token_);
    }
}

std::string token_for_platform(std::string_view platform, const std::string& activation_token,
                               const std::string& startup_id) {
    // Qt names its Wayland plugins "wayland", "wayland-egl" and so on.
    if (platform.starts_with("wayland")) {
        return activation_token;
    }
    if (platform == "xcb") {
        return startup_id;
    }
    return {};
}

}  // namespace shell::activation
