#pragma once

#include <QString>

#include <functional>
#include <string>

namespace shell {
class WebViewWindow;
}

namespace shell::screencast {

// Where the engine cannot capture the screen (Wayland, an engine without PipeWire), the
// window's service pages share it through the desktop's ScreenCast portal instead; `indicator`
// shows while a share lives. Elsewhere this does nothing.
void attach_screencast(WebViewWindow& window, const std::string& service_base_url,
                       const QString& product_name, std::function<void(const QString&)> indicator);

// Whether this run shares the screen through the portal.
bool screencast_active();

}  // namespace shell::screencast
