#pragma once

#include "shell/api/config.h"

namespace shell {

class WebViewWindow;

// Gives a new window what the shell adds to every web view beyond its fixed policies: the
// answer to notification requests, recovery of loads that failed for want of a network, the
// reload keys, and full screen for the service's page elements. Each part belongs to the window and goes with it.
void attach_window_capabilities(WebViewWindow& window, const Config& config);

}  // namespace shell
