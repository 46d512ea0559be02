#pragma once

#include <string_view>

namespace shell {

class WebViewWindow;

// Finds the application's windows by label. The runtime owns the windows and implements this;
// what only needs to find a window is handed this and nothing more. GUI thread only.
class WindowLookup {
  public:
    virtual ~WindowLookup() = default;
    // The window labelled `label`, or nullptr.
    virtual WebViewWindow* find(std::string_view label) const = 0;
};

}  // namespace shell
