#pragma once

#include <functional>
#include <memory>

#include "shell/api/config.h"
#include "shell/api/result.h"

class QApplication;

namespace shell {

// The application's life from the GUI application object to the end of the process: creating
// it, running its loop, asking it to end (the user's quit, logout and Ctrl+C alike), and the
// order things are torn down in.
class Lifecycle {
  public:
    Lifecycle();
    ~Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // Creates the GUI application object, opens the way to the GUI thread, and makes SIGTERM,
    // SIGINT and SIGHUP ask for the end like a quit.
    void create_application(const PackageInfo& package);

    // Runs the loop until an exit is requested; returns the status asked for.
    int run_loop();
    // Any thread. Fails when the loop does not run.
    Result<> request_exit(int status);

    // Closes the way to the GUI thread, lets `release` delete what lives on it (windows, tray,
    // web profile) and destroys the application object last, which tears the web engine down
    // and so writes out cookies and site storage.
    void shut_down(const std::function<void()>& release);

    // Ends the process without waiting for worker tasks, which may still be blocked in a
    // launched program and have nothing that needs unwinding.
    [[noreturn]] static void end_process(int status);

  private:
    std::unique_ptr<QApplication> application_;
    bool loop_running_ = false;
};

}  // namespace shell
