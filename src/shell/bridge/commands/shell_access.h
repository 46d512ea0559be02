#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/api/config.h"

namespace shell {

class WebViewWindow;

namespace bridge {

class CommandBridge;

// Finds the window labelled `label`, or answers nullptr.
using WindowLookup = std::function<WebViewWindow*(const std::string& label)>;

// What the shell's commands reach of the running application: the package, the windows and
// their bridges. The one place that knows where windows and bridges are kept. GUI thread only.
class ShellAccess {
  public:
    ShellAccess(const PackageInfo& package, WindowLookup find_window)
        : package_(package), find_window_(std::move(find_window)) {}

    const PackageInfo& package() const { return package_; }
    // The window labelled `label`, or nullptr.
    WebViewWindow* window(const std::string& label) const;
    // The bridge of the window labelled `label`, or nullptr.
    CommandBridge* bridge(const std::string& label) const;
    // Every window's bridge, in no particular order.
    std::vector<CommandBridge*> bridges() const;
    // The labels of the windows still open, in the order of `bridges()`.
    std::vector<std::string> window_labels() const;

  private:
    const PackageInfo& package_;
    WindowLookup find_window_;
};

}  // namespace bridge
}  // namespace shell
