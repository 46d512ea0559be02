#pragma once

#include <string>

#include "shell/api/result.h"

class QWidget;

namespace shell::activation {

// Asks the Wayland compositor (xdg-activation-v1) for a token with no serial for the surface of
// `window`, and activates that surface with it. What the compositor makes of it is its own
// choice: an attention mark where only a focused client's tokens move the focus.
Result<> activate_own_surface(QWidget& window);

// Activates the surface of `window` with `token`, a token the desktop gave for it (a launcher's,
// a notification server's). The request goes straight to the compositor: the token never passes
// through the environment, which threads starting programs read at the same time.
Result<> activate_with_token(QWidget& window, const std::string& token);

}  // namespace shell::activation
