#pragma once

// The desktop's leave to bring a window forward: a Wayland activation token or an X11 startup id
// that a later launch or a notification server handed over. Each works once and belongs to the
// activation it came with, so it is held from its offer until that activation takes it or its
// giver withdraws it. Plain C++; safe from any thread.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace shell::activation {

class PendingToken {
  public:
    // Replaces whatever was offered before; an empty token offers nothing.
    void offer(std::string token);
    // The token on offer, once.
    std::optional<std::string> take();
    // Drops `token` if it is still the one on offer (not one offered since).
    void withdraw(const std::string& token);

  private:
    std::mutex mutex_;
    std::optional<std::string> token_;
};

// The process's one slot, which window activation takes from.
PendingToken& pending_token();

// Offers a token to `slot` for as long as it lives, and withdraws it at the end: a token that no
// activation took is not left for a later, unrelated one.
class OfferedToken {
  public:
    OfferedToken(PendingToken& slot, std::string token);
    ~OfferedToken();
    OfferedToken(const OfferedToken&) = delete;
    OfferedToken& operator=(const OfferedToken&) = delete;

  private:
    PendingToken& slot_;
    std::string token_;
};

// Which of a later launch's two tokens the window system named `platform` (Qt's platform plugin
// name: "wayland", "xcb", ...) can use; empty for one that uses neither.
std::string token_for_platform(std::string_view platform, const std::string& activation_token,
                               const std::string& startup_id);

}  // namespace shell::activation
