#include "shell/app_runtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QThreadPool>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/activation/window_activation.h"
#include "shell/api/process.h"
#include "shell/assets/asset_scheme.h"
#include "shell/autostart/autostart_files.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/shell_commands.h"
#include "shell/notifications/web_notifications.h"
#include "shell/rendering/apply_rendering.h"
#include "shell/runtime/process_arguments.h"
#include "shell/runtime/window_capabilities.h"
#include "shell/screencast/share_scheme.h"
#include "shell/spelling/spell_check.h"
#include "shell/system_proxy/desktop_proxy.h"
#include "shell/tray/qt_tray.h"
#include "shell/window/gui_thread.h"
#include "shell/window/web_page.h"
#include "shell/window/web_profile.h"
#include "shell/window/webview_window.h"
#include "shell/window/window_handle.h"

namespace shell {

namespace {

// A command may wait for a launched program for as long as that program runs (an opener that
// never ends), so the pool must not run dry after a few of them.
constexpr int kMaxCommandThreads = 64;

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
    : config_(std::move(config)),
      window_listeners_(std::move(hooks.window_listeners)),
      setup_hook_(std::move(hooks.setup_hook)),
      command_handler_(std::move(hooks.command_handler)),
      facilities_(std::move(hooks.facilities)),
      dispatch_{config_.permissions, facilities_.commands(), command_handler_, *this} {
    // Never deleted: at exit the process does not wait for tasks still running.
    tasks_ = new QThreadPool();
    tasks_->setMaxThreadCount(std::max(QThread::idealThreadCount(), kMaxCommandThreads));
}

AppRuntime::~AppRuntime() {
    shut_down();
}

Result<> AppRuntime::prepare_facilities() {
    // While the program has one thread: launched programs get this environment from now on.
    process::fix_launch_environment();
    // An unknown rendering override ends even a later launch, before it hands over.
    auto rendering = rendering::choose_for_this_machine(process_rendering_option());
    if (!rendering) {
        return failure(rendering.error());
    }
    rendering_ = std::move(*rendering);
    return facilities_.prepare(
        LaunchContext{config_, process_arguments(), QDir::currentPath().toStdString()});
}

void AppRuntime::create_gui_application() {
    // The scheme must be known before the application object exists.
    assets::register_asset_scheme();
    screencast::register_share_scheme();
    rendering::apply(rendering_);
    lifecycle_.create_application(config_.package);
    tray_ = std::make_unique<QtTray>(*this);
    autostart_ = std::make_unique<autostart::AutostartFiles>(
        QString::fromStdString(config_.package.identifier),
        autostart::EntryFields{config_.package.product_name, config_.package.description,
                               config_.package.package_name,
                               QCoreApplication::applicationFilePath().toStdString()});
}

Result<> AppRuntime::setup_facilities() {
    FacilityContext context(config_, *this, facilities_);
    bridge::add_shell_commands(context, windows_);
    return facilities_.setup(context);
}

void AppRuntime::run(RunEventCallback on_run_event) {
    // The engine takes its dictionary folder when the first profile starts it.
    const spelling::SpellCheck spell_check = spelling::prepare_spell_check();
    // Before the engine starts, which reads its proxy settings once.
    system_proxy::apply_desktop_proxy_settings(process_arguments());
    profile_ = create_web_profile(config_, nullptr);
    spelling::enable_spell_check(*profile_, spell_check);
    for (const WindowConfig& window_config : config_.windows) {
        if (!window_config.create_at_start) {
            continue;
        }
        if (auto created = create_window(window_config); !created) {
            std::fprintf(stderr, "Failed to setup app: %s\n", created.error().c_str());
            shut_down();
            Lifecycle::end_process(101);
        }
    }
    if (!config_.windows.empty()) {
        // The first configured window is the main one, which a notification brings back.
        notifications_ = notifications::install_web_notifications(
            {profile_, &windows_, config_.windows.front().label, tray_.get(),
             config_.service_base_url, config_.package.product_name, config_.package.identifier,
             config_.package.package_name});
    }
    if (setup_hook_) {
        if (auto ready = setup_hook_(*this); !ready) {
            std::fprintf(stderr, "Failed to setup app: %s\n", ready.error().c_str());
            shut_down();
            Lifecycle::end_process(101);
        }
    }
    if (on_run_event) {
        on_run_event(*this, RunEvent{RunEventKind::Ready});
    }
    const int status = lifecycle_.run_loop();
    if (on_run_event) {
        on_run_event(*this, RunEvent{RunEventKind::Exit});
    }
    shut_down();
    if (const auto place = process::requested_restart()) {
        const auto started =
            process::start_again(process::restart_arguments(original_process_arguments()), *place);
        std::fprintf(stderr, "[page] could not start again: %s\n", started.error().c_str());
    }
    Lifecycle::end_process(status);
}

Result<> AppRuntime::create_window(const WindowConfig& window_config) {
    if (windows_.contains(window_config.label)) {
        return failure("a window labelled \"" + window_config.label + "\" already exists");
    }
    auto* window = new WebViewWindow(window_config, profile_);
    if (const auto place = take_window_place_handed_over()) {
        window->setGeometry(place->x, place->y, place->width, place->height);
    }
    // The shell's own scripts (bootstrap, bridge, behaviours, API object) run before the
    // facilities' scripts.
    for (const PageScript& script : bridge::shell_page_scripts()) {
        window->page()->scripts().insert(make_document_start_script(script));
    }
    for (const PageScript& script : facilities_.page_scripts()) {
        window->page()->scripts().insert(make_document_start_script(script));
    }
    attach_window_capabilities(*window, config_, tray_.get());
    bridge::CommandBridge& bridge = bridge::install_command_bridge(dispatch_, *window);
    QObject::connect(window, &WebViewWindow::window_event, window,
                     [this, label = window_config.label](WindowEventKind kind) {
                         dispatch_window_event(label, kind);
                     });
    windows_.add(*window, bridge);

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

void AppRuntime::dispatch_window_event(const std::string& label, WindowEventKind kind) {
    WindowHandle handle(windows_, label, activation::activate);
    const WindowEvent event{kind};
    for (const WindowEventListener& listener : window_listeners_) {
        listener(*this, handle, event);
    }
}

std::shared_ptr<Window> AppRuntime::get_webview_window(std::string_view label) {
    if (!windows_.contains(label)) {
        return nullptr;
    }
    return std::make_shared<WindowHandle>(windows_, std::string(label), activation::activate);
}

Result<> AppRuntime::request_exit(int status) {
    return lifecycle_.request_exit(status);
}

void AppRuntime::cleanup_before_exit() {
    // Called from inside event handlers, where deleting the windows would pull the ground from
    // under the handler: the windows are only taken off screen and the tray icon removed.
    on_gui_thread<void>([this]() -> Result<> {
        tray_.reset();
        for (WebViewWindow* window : windows_.windows()) {
            window->hide();
        }
        return {};
    });
}

void AppRuntime::exit_process(int status) {
    Lifecycle::end_process(status);
}

TrayFacility& AppRuntime::tray() {
    return *tray_;
}

DeepLinkFacility& AppRuntime::deep_link() {
    DeepLinkFacility* facility = facilities_.deep_link();
    if (facility == nullptr) {
        std::fprintf(stderr, "the deep-link facility is not registered\n");
        std::abort();
    }
    return *facility;
}

AutostartFacility& AppRuntime::autostart() {
    return *autostart_;
}

void AppRuntime::spawn(std::function<void()> task) {
    tasks_->start(std::move(task));
}

void AppRuntime::shut_down() {
    // The notifications first (they follow the main window and the tray), then the windows
    // (their pages use the profile), the tray, the profile, and last the application object.
    lifecycle_.shut_down([this] {
        notifications_.reset();
        windows_.destroy_all();
        tray_.reset();
        delete profile_;
        profile_ = nullptr;
    });
}

}  // namespace shell
