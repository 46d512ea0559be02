#pragma once

#include <string>

#include "shell/api/result.h"

namespace url {
class Url;
}

namespace shell {

// A handle on one webview window. Every operation may be called from any thread; it takes
// effect on the GUI thread. Operations on a window that has gone away return an error.
class Window {
  public:
    virtual ~Window() = default;

    virtual std::string label() const = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<> show() = 0;
    virtual Result<> hide() = 0;
    virtual Result<> unminimize() = 0;
    // Brings the window to the front with keyboard focus and activates the application.
    virtual Result<> set_focus() = 0;
    virtual Result<> navigate(const url::Url& target) = 0;
};

}  // namespace shell
