#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell {

enum class ExecutionContext { Local, Remote };

struct GrantEntry {
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    ExecutionContext context = ExecutionContext::Local;
    // For remote entries: the pattern the calling document's address must match.
    std::string url_pattern;
    std::optional<int> scope;

    friend bool operator==(const GrantEntry&, const GrantEntry&) = default;
};

struct Scope {
    // JSON texts of the allowed and denied values.
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    friend bool operator==(const Scope&, const Scope&) = default;
};

// One permission of the catalogue: the commands it allows or denies.
struct PermissionDefinition {
    std::string identifier;
    std::string description;
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
};

// The permissions one owner defines: the application, the window shell as a whole, or a
// facility. The default set names permissions (of this owner, or other owners' default sets).
struct PermissionSet {
    std::string owner;
    std::vector<PermissionDefinition> permissions;
    std::vector<std::string> default_set;
};

struct PermissionTable {
    std::map<std::string, std::vector<GrantEntry>, std::less<>> allowed_commands;
    std::map<std::string, std::vector<GrantEntry>, std::less<>> denied_commands;
    std::map<int, Scope> scopes;
    std::map<std::string, Scope> global_scopes;
    // The application declares permissions for its own commands, so they are checked too.
    bool app_commands_checked = true;
    std::vector<PermissionSet> catalogue;
};

}  // namespace shell
