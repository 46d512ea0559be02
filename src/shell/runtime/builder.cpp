#include "shell/api/builder.h"

#include "shell/api/config.h"
#include "shell/app_runtime.h"

namespace shell {

struct App::State {
    std::unique_ptr<AppRuntime> runtime;
};

App::App(std::unique_ptr<State> state) : state_(std::move(state)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle& App::handle() {
    return *state_->runtime;
}

void App::run(RunEventCallback on_run_event) && {
    state_->runtime->run(std::move(on_run_event));
}

struct Builder::Parts {
    AppRuntime::Hooks hooks;
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder::~Builder() = default;

Builder& Builder::add_facility(std::unique_ptr<Facility> facility) {
    parts_->hooks.facilities.push_back(std::move(facility));
    return *this;
}

Builder& Builder::set_command_handler(CommandHandler handler) {
    parts_->hooks.command_handler = std::move(handler);
    return *this;
}

Builder& Builder::set_setup_hook(SetupHook hook) {
    parts_->hooks.setup_hook = std::move(hook);
    return *this;
}

Builder& Builder::add_window_event_listener(WindowEventListener listener) {
    parts_->hooks.window_listeners.push_back(std::move(listener));
    return *this;
}

std::vector<std::string> Builder::facility_names() const {
    std::vector<std::string> names;
    for (const auto& facility : parts_->hooks.facilities) {
        names.emplace_back(facility->name());
    }
    return names;
}

Result<App> Builder::build(Config config) && {
    for (const auto& facility : parts_->hooks.facilities) {
        if (facility == nullptr) {
            return failure("a facility was registered empty");
        }
    }
    auto runtime = std::make_unique<AppRuntime>(std::move(config), std::move(parts_->hooks));
    if (auto prepared = runtime->prepare_facilities(); !prepared) {
        return failure(prepared.error());
    }
    runtime->create_gui_application();
    if (auto ready = runtime->setup_facilities(); !ready) {
        return failure(ready.error());
    }
    auto state = std::make_unique<App::State>();
    state->runtime = std::move(runtime);
    return App(std::move(state));
}

}  // namespace shell
