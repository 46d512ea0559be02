#pragma once

#include "shell/api/result.h"

class QWidget;

namespace shell::activation {

// Asks the Wayland compositor (xdg-activation-v1) for a token with no serial for the surface of
// `window`, and activates that surface with it. What the compositor makes of it is its own
// choice: an attention mark where only a focused client's tokens move the focus.
Result<> activate_own_surface(QWidget& window);

}  // namespace shell::activation
