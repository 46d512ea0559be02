#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/api/command.h"
#include "shell/api/events.h"
#include "shell/api/facility.h"
#include "shell/api/result.h"

namespace shell {

class AppHandle;
class Window;
struct Config;

using SetupHook = std::function<Result<>(AppHandle&)>;
using WindowEventListener = std::function<void(AppHandle&, Window&, const WindowEvent&)>;
using RunEventCallback = std::function<void(AppHandle&, const RunEvent&)>;

class App {
  public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    ~App();

    AppHandle& handle();

    // Takes over the main thread: creates the configured windows, calls the setup hook and
    // serves events until an exit is requested, then ends the process with the requested
    // status. A failing setup hook ends it with 101.
    [[noreturn]] void run(RunEventCallback on_run_event) &&;

    struct State;

  private:
    friend class Builder;
    explicit App(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class Builder {
  public:
    Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    ~Builder();

    Builder& add_facility(std::unique_ptr<Facility> facility);
    // Replaces the default handler, which recognises no command.
    Builder& set_command_handler(CommandHandler handler);
    Builder& set_setup_hook(SetupHook hook);
    Builder& add_window_event_listener(WindowEventListener listener);

    // Registration order, which is also the order of set-up.
    std::vector<std::string> facility_names() const;

    Result<App> build(Config config) &&;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The process entry hands its arguments to the window shell before anything else runs.
void remember_process_arguments(int argc, char** argv);
// The arguments remembered, program path first.
const std::vector<std::string>& process_arguments();

}  // namespace shell
