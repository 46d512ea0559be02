#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/app_handle.h"
#include "shell/api/builder.h"
#include "shell/api/config.h"
#include "shell/bridge/command_bridge.h"
#include "shell/rendering/rendering_choice.h"
#include "shell/runtime/facility_registry.h"
#include "shell/runtime/lifecycle.h"
#include "shell/runtime/window_registry.h"

class QObject;
class QThreadPool;
class QWebEngineProfile;

namespace shell {

class QtTray;
class AutostartFacility;

// Wires the running application together: the lifecycle, the facilities, the windows with their
// bridges, the tray and the task pool. It answers the application handle by handing each
// request to the part that owns it.
class AppRuntime : public AppHandle {
  public:
    struct Hooks {
        std::vector<std::unique_ptr<Facility>> facilities;
        CommandHandler command_handler;
        SetupHook setup_hook;
        std::vector<WindowEventListener> window_listeners;
    };

    AppRuntime(Config config, Hooks hooks);
    ~AppRuntime() override;

    // Build steps, in this order.
    Result<> prepare_facilities();
    void create_gui_application();
    Result<> setup_facilities();

    [[noreturn]] void run(RunEventCallback on_run_event);

    // AppHandle
    std::shared_ptr<Window> get_webview_window(std::string_view label) override;
    Result<> request_exit(int status) override;
    void cleanup_before_exit() override;
    void exit_process(int status) override;
    TrayFacility& tray() override;
    DeepLinkFacility& deep_link() override;
    AutostartFacility& autostart() override;
    void spawn(std::function<void()> task) override;

    // The facilities' commands, by name.
    const bridge::FacilityCommands& facility_commands() const { return facilities_.commands(); }

  private:
    Result<> create_window(const WindowConfig& window_config);
    void dispatch_window_event(const std::string& label, WindowEventKind kind);
    void shut_down();

    Config config_;
    rendering::Choice rendering_{rendering::Path::Gpu, ""};
    std::vector<WindowEventListener> window_listeners_;
    SetupHook setup_hook_;
    CommandHandler command_handler_;
    FacilityRegistry facilities_;
    Lifecycle lifecycle_;
    WindowRegistry windows_;
    bridge::CallDispatch dispatch_;
    std::unique_ptr<QtTray> tray_;
    std::unique_ptr<AutostartFacility> autostart_;
    // Desktop notifications of the pages; gone before the windows, the tray and the profile.
    std::unique_ptr<QObject> notifications_;
    // Deleted with the windows that use it, before the application object.
    QWebEngineProfile* profile_ = nullptr;
    QThreadPool* tasks_ = nullptr;
};

}  // namespace shell
