#pragma once

#include "shell/api/config.h"

namespace shell {

class QtTray;
class WebViewWindow;

// Gives a new window what the shell adds to every web view beyond its fixed policies: camera,
// microphone and screen sharing with the user's consent, shown on `tray` while the screen may be
// shared; the answer to notification requests; recovery of loads that failed for want of a
// network, and the reload keys; the start page's memory handed back once the page has left it;
// full screen for the service's page elements; a page whose renderer died loaded again. Each part
// belongs to the window and goes with it.
//
// A capability lives in its own folder under src/shell/ (capture/, notifications/, recovery/,
// ...; later screencast/, network_auth/, page_recovery/, spelling/): its decisions are plain
// functions, its Qt part takes the window (window/) and attaches itself to the page through
// the page's own seams (the engine's signals, WebPage::add_permission_handler()). It never
// includes the runtime, and the window never includes it. Attaching it is one line in
// attach_window_capabilities(); a capability of the whole program rather than of each window
// is one line in AppRuntime::run(), as the notifications' presenter is.
void attach_window_capabilities(WebViewWindow& window, const Config& config, QtTray* tray);

}  // namespace shell
