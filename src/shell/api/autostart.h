#pragma once

#include <string_view>

#include "shell/api/result.h"

namespace shell {

// The argument that starts the program in the tray, without showing its window.
inline constexpr std::string_view kHiddenArgument = "--hidden";

// Whether the desktop session starts the program at login, in the tray, through the user's
// autostart entry (freedesktop autostart: $XDG_CONFIG_HOME/autostart/<application id>.desktop).
// Nothing outside the user's own folder is written.
class AutostartFacility {
  public:
    virtual ~AutostartFacility() = default;
    // Reads the entries anew on every call: the user may change them at any time.
    virtual Result<bool> enabled() = 0;
    virtual Result<> set_enabled(bool on) = 0;
};

}  // namespace shell
