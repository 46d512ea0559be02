#pragma once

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
};

struct Scope {
    // JSON texts of the allowed and denied values.
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct PermissionDefinition {
    std::string identifier;
    std::string description;
    std::vector<std::string> allow_commands;
    std::vector<std::string> deny_commands;
};

struct PermissionSet {
    std::string owner;  // "app", "shell" or a facility name
    std::vector<PermissionDefinition> permissions;
    std::vector<std::string> default_set;
};

struct PermissionTable {
    std::map<std::string, std::vector<GrantEntry>> allowed_commands;
    std::map<std::string, std::vector<GrantEntry>> denied_commands;
    std::map<int, Scope> scopes;
    std::map<std::string, Scope> global_scopes;
    bool app_commands_checked = true;
    std::vector<PermissionSet> catalogue;
};

}  // namespace shell
