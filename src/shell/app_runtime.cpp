#include "shell/app_runtime.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QThread>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <unistd.h>
#include <algorithm>
#include <cstdio>

#include "shell/assets/asset_scheme.h"
#include "shell/bridge/command_bridge.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/shell_commands.h"
#include "shell/gui_thread.h"
#include "shell/process_arguments.h"
#include "shell/runtime/termination_signals.h"
#include "shell/tray/qt_tray.h"
#include "shell/web_page.h"
#include "shell/web_profile.h"
#include "shell/webview_window.h"
#include "shell/window_handle.h"

namespace shell {

namespace {

constexpr int kMaxCommandThreads = 64;

[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker tasks may still be blocked in a launched program; nothing of theirs needs
    // unwinding, so leave without waiting for them.
    ::_exit(status);
}

QWebEngineScript make_document_start_script(const PageScript& script) {
    QWebEngineScript injected;
    injected.setName(QString::fromStdString(script.name));
    injected.setSourceCode(QString::fromStdString(script.source));
    injected.setInjectionPoint(QWebEngineScript::DocumentCreation);
    injected.setWorldId(QWebEngineScript::MainWorld);
    injected.setRunsOnSubFrames(false);
    return injected;
}

}  // namespace

AppRuntime::AppRuntime(Config config, Hooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)) {
    // Never deleted: at exit the process does not wait for tasks still running.
    tasks_ = new QThreadPool();
    // A command may wait for a launched program for as long as that program runs (an opener
    // that never ends), so the pool must not run dry after a few of them.
    tasks_->setMaxThreadCount(std::max(QThread::idealThreadCount(), kMaxCommandThreads));
}

AppRuntime::~AppRuntime() {
    shut_down();
}

Result<> AppRuntime::prepare_facilities() {
    const LaunchContext launch{config_, process_arguments(), QDir::currentPath().toStdString()};
    for (auto& facility : hooks_.facilities) {
        if (auto prepared = facility->prepare(launch); !prepared) {
            return failure(std::string(facility->name()) + ": " + prepared.error());
        }
    }
    return {};
}

void AppRuntime::create_gui_application() {
    assets::register_asset_scheme();
    QCoreApplication::setApplicationName(QString::fromStdString(config_.package.package_name));
    QCoreApplication::setApplicationVersion(QString::fromStdString(config_.package.version_text));
    QGuiApplication::setApplicationDisplayName(
        QString::fromStdString(config_.package.product_name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(config_.package.identifier));
    gui_ = std::make_unique<QApplication>(process_argc(), process_argv());
    // Only the window-close listener decides when closing a window ends the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/32x32.png")));
    tray_ = std::make_unique<QtTray>(*this);
    gui_thread::open(gui_.get());
    // Logout, shutdown and Ctrl+C end the program the way "Quit" does: the loop ends, and the
    // web engine writes cookies and site storage as it is torn down.
    new TerminationSignals([this](int) { (void)request_exit(0); }, gui_.get());
}

Result<> AppRuntime::setup_facilities() {
    FacilityContext context(*this);
    bridge::register_shell_commands(context, *this);
    for (auto& facility : hooks_.facilities) {
        if (auto ready = facility->setup(context); !ready) {
            return failure(std::string(facility->name()) + ": " + ready.error());
        }
    }
    return {};
}

void AppRuntime::run(RunEventCallback on_run_event) {
    profile_ = create_web_profile(config_, this);
    for (const WindowConfig& window_config : config_.windows) {
        if (!window_config.create_at_start) {
            continue;
        }
        if (auto created = create_window(window_config); !created) {
            std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
            shut_down();
            end_process(101);
        }
    }
    if (hooks_.setup_hook) {
        if (auto ready = hooks_.setup_hook(*this); !ready) {
            std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
            shut_down();
            end_process(101);
        }
    }
    if (on_run_event) {
        on_run_event(*this, RunEvent{RunEventKind::Ready});
    }
    loop_running_ = true;
    const int status = gui_->exec();
    loop_running_ = false;
    if (on_run_event) {
        on_run_event(*this, RunEvent{RunEventKind::Exit});
    }
    shut_down();
    end_process(status);
}

Result<> AppRuntime::create_window(const WindowConfig& window_config) {
    if (windows_.contains(window_config.label)) {
        return failure("a window labelled \"" + window_config.label + "\" already exists");
    }
    auto* window = new WebViewWindow(window_config, profile_);
    window->page()->set_service_base_url(config_.service_base_url);
    // The shell's own scripts (bootstrap, bridge, behaviours, API object) run before the
    // facilities' scripts.
    for (const PageScript& script : bridge::shell_page_scripts()) {
        window->page()->scripts().insert(make_document_start_script(script));
    }
    for (const PageScript& script : page_scripts_) {
        window->page()->scripts().insert(make_document_start_script(script));
    }
    bridge::install_command_bridge(*this, *window);
    connect(window, &WebViewWindow::window_event, this,
            [this, window](WindowEventKind kind) { dispatch_window_event(window, kind); });
    windows_[window_config.label] = window;
    {
        std::lock_guard lock(window_labels_mutex_);
        window_labels_.insert(window_config.label);
    }

    const QUrl start(QString::fromLatin1(assets::asset_origin()) + QLatin1Char('/') +
                     QString::fromStdString(window_config.start_path));
    window->view()->load(start);
    if (window_config.visible) {
        window->show();
        if (window_config.focus) {
            window->raise();
            window->activateWindow();
        }
    }
    return {};
}

void AppRuntime::dispatch_window_event(WebViewWindow* window, WindowEventKind kind) {
    WindowHandle handle(*this, window->label());
    const WindowEvent event{kind};
    for (const WindowEventListener& listener : hooks_.window_listeners) {
        listener(*this, handle, event);
    }
}

WebViewWindow* AppRuntime::find_window(const std::string& label) const {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.data();
}

std::shared_ptr<Window> AppRuntime::get_webview_window(std::string_view label) {
    std::lock_guard lock(window_labels_mutex_);
    if (!window_labels_.contains(label)) {
        return nullptr;
    }
    return std::make_shared<WindowHandle>(*this, std::string(label));
}

Result<> AppRuntime::request_exit(int status) {
    return on_gui_thread<void>([this, status]() -> Result<> {
        if (!loop_running_) {
            return failure("the run loop is not running");
        }
        QCoreApplication::exit(status);
        return {};
    });
}

void AppRuntime::cleanup_before_exit() {
    // Called from inside event handlers, so nothing is deleted here: the windows are only taken
    // off screen and the tray icon removed.
    on_gui_thread<void>([this]() -> Result<> {
        tray_.reset();
        for (auto& [label, window] : windows_) {
            if (window) {
                window->hide();
            }
        }
        return {};
    });
}

void AppRuntime::exit_process(int status) {
    end_process(status);
}

TrayFacility& AppRuntime::tray() {
    return *tray_;
}

DeepLinkFacility& AppRuntime::deep_link() {
    if (deep_link_ == nullptr) {
        std::fprintf(stderr, "the deep-link facility is not registered\n");
        std::abort();
    }
    return *deep_link_;
}

void AppRuntime::spawn(std::function<void()> task) {
    tasks_->start(std::move(task));
}

void AppRuntime::shut_down() {
    // From here on no worker can post to what is being torn down.
    gui_thread::close();
    for (auto& [label, window] : windows_) {
        delete window.data();
    }
    windows_.clear();
    {
        std::lock_guard lock(window_labels_mutex_);
        window_labels_.clear();
    }
    tray_.reset();
    delete profile_;
    profile_ = nullptr;
    // Tears down the web engine, which writes out cookies and site storage.
    gui_.reset();
}

// FacilityContext

const Config& FacilityContext::config() const {
    return runtime_.config_;
}

AppHandle& FacilityContext::app() {
    return runtime_;
}

std::span<const std::string> FacilityContext::arguments() const {
    return process_arguments();
}

void FacilityContext::add_page_script(PageScript script) {
    runtime_.page_scripts_.push_back(std::move(script));
}

void FacilityContext::add_command(std::string name, FacilityCommand command) {
    runtime_.commands_[std::move(name)] = std::move(command);
}

void FacilityContext::provide_deep_link(DeepLinkFacility& facility) {
    runtime_.deep_link_ = &facility;
}

Facility* FacilityContext::find_facility(std::string_view name) {
    for (auto& facility : runtime_.hooks_.facilities) {
        if (facility->name() == name) {
            return facility.get();
        }
    }
    return nullptr;
}

}  // namespace shell
