#pragma once

class QWidget;

namespace shell::activation {

// Asks the desktop for the user's attention to `window`, in the way its session understands,
// if it is on screen and not the active window.
void request_attention(QWidget& window);

}  // namespace shell::activation
