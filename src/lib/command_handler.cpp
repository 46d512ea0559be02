#include "lib/command_handler.h"

#include <memory>
#include <utility>

#include "config/build_settings.h"
#include "lib/oauth_signin.h"
#include "shell/api/app_handle.h"

namespace app {

bool handle_command(shell::AppHandle& app, const shell::Invocation& call) {
    if (call.command != kSigninCommand) {
        return false;
    }
    // The payload is not read: the sign-in address comes from the compiled-in base only. The
    // opener blocks, so the command runs on the task runtime, never on the GUI thread.
    app.spawn([responder = call.responder] {
        auto result = open_oauth_signin(config::service_base_url);
        if (!responder) {
            return;
        }
        if (result) {
            responder->resolve("null");
        } else {
            responder->reject(std::move(result.error()));
        }
    });
    return true;
}

}  // namespace app
