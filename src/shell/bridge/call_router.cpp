#include "shell/bridge/call_router.h"

namespace shell::bridge {

void route_call(const PermissionTable& table, const FacilityCommands& commands,
                const CommandHandler& handler, AppHandle& app, const Invocation& call,
                const permissions::CallSite& site) {
    auto granted = permissions::check_call(table, call.command, site);
    if (!granted) {
        call.responder->reject(granted.error());
        return;
    }
    if (auto found = commands.find(call.command); found != commands.end()) {
        found->second(app, call, granted->scopes);
        return;
    }
    if (handler && handler(app, call)) {
        return;
    }
    call.responder->reject(permissions::not_found_text(call.command));
}

}  // namespace shell::bridge
