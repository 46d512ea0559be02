#pragma once

#include <string>

#include "shell/api/window.h"

class QWidget;

namespace shell {

class WindowLookup;

// Brings a window to the front with the keyboard focus, the way the desktop allows it (the
// activation capability's activation::activate()), told whether the window was exposed since it
// was last shown.
using ActivateWindow = void (*)(QWidget& window, bool exposed_since_shown);

// A handle that finds its window by label on the GUI thread for every operation, so it stays
// safe to use from any thread and after the window is gone.
class WindowHandle : public Window {
  public:
    WindowHandle(const WindowLookup& windows, std::string label, ActivateWindow activate);

    std::string label() const override { return label_; }
    Result<bool> is_visible() override;
    Result<> show() override;
    Result<> hide() override;
    Result<> unminimize() override;
    Result<> set_focus() override;
    Result<> navigate(const url::Url& target) override;

  private:
    template <class T, class Operation>
    Result<T> with_window(Operation operation);

    const WindowLookup& windows_;
    std::string label_;
    ActivateWindow activate_;
};

}  // namespace shell
