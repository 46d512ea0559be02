#pragma once

// X11 startup notification (freedesktop startup-notification protocol): what a launch's startup
// id tells, and the message that ends the launcher's busy feedback. Plain C++.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::activation {

// The X server time that launchers put at the end of a startup id ("..._TIME<digits>"), which
// window managers weigh against other windows' user times before they hand over the focus.
std::optional<std::uint32_t> startup_id_time(std::string_view id);

// `remove: ID="<id>"`, with the id quoted as the protocol requires.
std::string startup_remove_message(std::string_view id);

}  // namespace shell::activation
