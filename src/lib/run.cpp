#include "lib/run.h"

#include <cstdlib>
#include <string>

#include "config/configuration.h"
#include "lib/command_handler.h"
#include "lib/diagnostics.h"
#include "lib/handlers.h"
#include "lib/main_window.h"
#include "lib/setup_hook.h"
#include "shell/api/facilities.h"

namespace app {

namespace {

constexpr int kFatalStatus = 101;

[[noreturn]] void fail_start(const std::string& message) {
    write_stderr_line(message);
    std::exit(kFatalStatus);
}

}  // namespace

Startup default_startup() {
    return Startup{config::create_configuration, setup};
}

shell::Builder assemble(const Startup& startup) {
    shell::Builder builder;
    builder.add_facility(shell::make_single_instance_facility(on_handover))
        .add_facility(shell::make_shell_facility())
        .add_facility(shell::make_deep_link_facility())
        .set_command_handler(handle_command)
        .set_setup_hook(startup.setup_hook)
        .add_window_event_listener(on_window_event);
    return builder;
}

void run() {
    run(default_startup());
}

void run(const Startup& startup) {
    shell::Builder builder = assemble(startup);

    auto configuration = create_on_configuration_thread(startup.create_configuration);
    if (!configuration) {
        if (configuration.error().kind == ConfigurationFailure::Kind::CreationFailed) {
            write_stderr_line("[configuration] " + configuration.error().message);
            fail_start("the generated configuration failed fatally during creation");
        }
        fail_start(configuration.error().message);
    }

    if (starts_in_tray(shell::process_arguments())) {
        start_main_window_hidden(*configuration);
    }
    auto app = std::move(builder).build(std::move(*configuration));
    if (!app) {
        fail_start("error while running the application: " + app.error());
    }
    // Re-activating the application (e.g. from the dock) shows nothing: only the tray, a later
    // launch or a redeemed sign-in link bring a hidden window back.
    std::move(*app).run([](shell::AppHandle&, const shell::RunEvent&) {});
}

}  // namespace app
