#include "shell/activation/startup_id.h"

#include <charconv>
#include <limits>

namespace shell::activation {

std::optional<std::uint32_t> startup_id_time(std::string_view id) {
    constexpr std::string_view kMarker = "_TIME";
    const std::size_t at = id.rfind(kMarker);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(at + kMarker.size());
    std::uint64_t time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        time > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(time);
}

std::string startup_remove_message(std::string_view id) {
    std::string message = "remove: ID=\"";
    for (char c : id) {
        if (c == '"' || c == '\\') {
            message.push_back('\\');
        }
        message.push_back(c);
    }
    message.push_back('"');
    return message;
}

}  // namespace shell::activation
