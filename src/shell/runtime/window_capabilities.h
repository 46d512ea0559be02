#pragma once

#include "shell/api/config.h"

namespace shell {

class QtTray;
class WebViewWindow;

// Gives a new window what the shell adds to every web view beyond its fixed policies: the
// answer to notification requests, recovery of loads that failed for want of a network, the
// reload keys, full screen for the service's page elements, screen sharing with the user's
// consent, shown on `tray` while the screen may be shared, and the start page's memory handed
// back once the page has left it. Each part belongs to the window and goes with it.
void attach_window_capabilities(WebViewWindow& window, const Config& config, QtTray* tray);

}  // namespace shell
