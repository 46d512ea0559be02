#pragma once

#include <map>
#include <string>

#include "shell/api/command.h"
#include "shell/api/permissions.h"
#include "shell/facilities/facility_context.h"
#include "shell/permissions/permission_check.h"

namespace shell::bridge {

using FacilityCommands = std::map<std::string, FacilityCommand>;

// One page call after it arrived: checked against the table, then handed to the facility
// command of that name, else to the application's command handler. Answers the page itself when
// the check refuses ("not allowed by ACL") or when nobody recognises the command ("not found");
// a refused call reaches no handler.
void route_call(const PermissionTable& table, const FacilityCommands& commands,
                const CommandHandler& handler, AppHandle& app, const Invocation& call,
                const permissions::CallSite& site);

}  // namespace shell::bridge
