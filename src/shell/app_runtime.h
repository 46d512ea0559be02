#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/api/app_handle.h"
#include "shell/api/builder.h"
#include "shell/api/config.h"
#include "shell/facility_context.h"

class QApplication;
class QWebEngineProfile;

namespace shell {

class WebViewWindow;
class QtTray;

// The running application: owns the GUI application object, the web profile, the windows, the
// tray and the task runtime, and answers the application handle.
class AppRuntime : public QObject, public AppHandle {
    Q_OBJECT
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
    void spawn(std::function<void()> task) override;

    // GUI thread only.
    WebViewWindow* find_window(const std::string& label) const;
    const Config& config() const { return config_; }
    const CommandHandler& command_handler() const { return hooks_.command_handler; }
    const std::map<std::string, FacilityCommand>& facility_commands() const { return commands_; }
    const std::vector<PageScript>& page_scripts() const { return page_scripts_; }
    // The registered deep-link facility, or nullptr.
    QWebEngineProfile* profile() const { return profile_; }

  private:
    friend class FacilityContext;

    Result<> create_window(const WindowConfig& window_config);
    void dispatch_window_event(WebViewWindow* window, WindowEventKind kind);
    void shut_down();

    Config config_;
    Hooks hooks_;
    std::unique_ptr<QApplication> gui_;
    QWebEngineProfile* profile_ = nullptr;
    std::map<std::string, QPointer<WebViewWindow>> windows_;
    mutable std::mutex window_labels_mutex_;
    std::set<std::string, std::less<>> window_labels_;
    std::unique_ptr<QtTray> tray_;
    DeepLinkFacility* deep_link_ = nullptr;
    std::vector<PageScript> page_scripts_;
    std::map<std::string, FacilityCommand> commands_;
    QThreadPool* tasks_ = nullptr;
    bool loop_running_ = false;
};

}  // namespace shell
