#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/permissions.h"
#include "shell/permissions/call_origin.h"

namespace shell::permissions {

// Who is calling: the labels of the calling window and web view, and the document's origin.
struct CallSite {
    std::string_view window_label;
    std::string_view webview_label;
    CallOrigin origin;
};

// A call that passed: the grant entries that let it through and the scopes they reference.
struct Granted {
    std::vector<GrantEntry> entries;
    std::vector<Scope> scopes;
};

// The page's answer for a refused call and for a granted one that no handler knows.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

// Application commands are named plainly; facility commands "<facility>/<command>".
bool is_application_command(std::string_view command);

// Checks one call against the table before dispatch. A command with no matching entry is refused,
// an application command included; the error is the page's refusal text.
std::expected<Granted, std::string> check_call(const PermissionTable& table,
                                               std::string_view command, const CallSite& site);

}  // namespace shell::permissions
