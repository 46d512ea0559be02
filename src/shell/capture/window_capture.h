#pragma once

#include <QString>

#include <string>

#include "shell/capture/screen_share_controller.h"

namespace shell {
class WebViewWindow;
}

namespace shell::capture {

// Camera, microphone and screen for one window's page. Camera and microphone are answered
// without a question to the user, by the top-level document's origin (`may_capture_media`), in
// the engine's order; the screen with the user's consent, shown by `indicator` while it may be
// shared. Each part belongs to the window's page and goes with it.
void attach_capture(WebViewWindow& window, const std::string& service_base_url,
                    const QString& product_name, SharingIndicator indicator);

}  // namespace shell::capture
