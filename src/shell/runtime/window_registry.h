#pragma once

#include <QPointer>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/window_bridges.h"

namespace shell {

// The one place that knows the application's windows, by label, each with the command bridge
// its pages reach. Whether a label exists may be asked from any thread; the windows themselves
// are handed out on the GUI thread only.
class WindowRegistry : public bridge::WindowBridges {
  public:
    // GUI thread.
    void add(WebViewWindow& window, bridge::CommandBridge& bridge);
    WebViewWindow* find(std::string_view label) const override;
    bridge::CommandBridge* bridge(std::string_view label) const override;
    // Every window still there, in label order.
    std::vector<WebViewWindow*> windows() const;
    std::vector<bridge::CommandBridge*> bridges() const override;
    // Deletes every window; the registry is empty afterwards.
    void destroy_all();

    // Any thread.
    bool contains(std::string_view label) const;

  private:
    struct Entry {
        QPointer<WebViewWindow> window;
        QPointer<bridge::CommandBridge> bridge;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace shell
