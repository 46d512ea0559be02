#pragma once

#include <string>
#include <vector>

#include "shell/api/config.h"
#include "shell/bridge/window_bridges.h"

namespace shell {

namespace bridge {

// What the shell's commands reach of the running application: the package, the windows and
// their bridges. GUI thread only.
class ShellAccess {
  public:
    ShellAccess(const PackageInfo& package, const WindowBridges& windows)
        : package_(package), windows_(windows) {}

    const PackageInfo& package() const { return package_; }
    // The window labelled `label`, or nullptr.
    WebViewWindow* window(const std::string& label) const;
    // The bridge of the window labelled `label`, or nullptr.
    CommandBridge* bridge(const std::string& label) const;
    // Every open window's bridge, in label order.
    std::vector<CommandBridge*> bridges() const;
    // The labels of the windows still open, in label order.
    std::vector<std::string> window_labels() const;

  private:
    const PackageInfo& package_;
    const WindowBridges& windows_;
};

}  // namespace bridge
}  // namespace shell
