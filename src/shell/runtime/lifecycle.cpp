#include "shell/runtime/lifecycle.h"

#include <QApplication>
#include <QIcon>

#include <unistd.h>

#include <cstdio>

#include "shell/runtime/process_arguments.h"
#include "shell/runtime/termination_signals.h"
#include "shell/window/gui_thread.h"

namespace shell {

Lifecycle::Lifecycle() = default;

Lifecycle::~Lifecycle() {
    shut_down([] {});
}

void Lifecycle::create_application(const PackageInfo& package) {
    QCoreApplication::setApplicationName(QString::fromStdString(package.package_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(package.version_text));
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(package.product_name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(package.identifier));
    application_ = std::make_unique<QApplication>(process_argc(), process_argv());
    // Only the window-close listener decides when closing a window ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/32x32.png")));
    gui_thread::open(application_.get());
    // Logout, shutdown and Ctrl+C end the program the way "Quit" does: the loop ends, and the
    // web engine writes cookies and site storage as it is torn down.
    new TerminationSignals([this](int) { (void)request_exit(0); }, application_.get());
}

int Lifecycle::run_loop() {
    loop_running_ = true;
    const int status = application_->exec();
    loop_running_ = false;
    return status;
}

Result<> Lifecycle::request_exit(int status) {
    return on_gui_thread<void>([this, status]() -> Result<> {
        if (!loop_running_) {
            return failure("the run loop is not running");
        }
        QCoreApplication::exit(status);
        return {};
    });
}

void Lifecycle::shut_down(const std::function<void()>& release) {
    // From here on no worker can post to what is being torn down.
    gui_thread::close();
    release();
    application_.reset();
}

void Lifecycle::end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

}  // namespace shell
