#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/api/result.h"

namespace shell {

class Window;
class TrayFacility;
class AutostartFacility;
class DeepLinkFacility;

// What handlers of the application see of the running application. It may be used from any
// thread.
class AppHandle {
  public:
    virtual ~AppHandle() = default;

    // The window with its own web view labelled `label`, or nullptr.
    virtual std::shared_ptr<Window> get_webview_window(std::string_view label) = 0;

    // Asks the run loop to end; the process then exits with `status`.
    virtual Result<> request_exit(int status) = 0;
    // Fallback when an exit request cannot be delivered.
    virtual void cleanup_before_exit() = 0;
    virtual void exit_process(int status) = 0;

    virtual TrayFacility& tray() = 0;
    virtual DeepLinkFacility& deep_link() = 0;
    virtual AutostartFacility& autostart() = 0;

    // Runs `task` on a worker thread of the task runtime.
    virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace shell
