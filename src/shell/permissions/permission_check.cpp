#include "shell/permissions/permission_check.h"

#include <algorithm>

#include "shell/permissions/glob.h"
#include "shell/permissions/url_pattern.h"

namespace shell::permissions {

namespace {

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(
        patterns, [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

bool entry_matches(const GrantEntry& entry, const CallSite& site) {
    if (entry.context != site.origin.context) {
        return false;
    }
    if (entry.context == ExecutionContext::Remote &&
        !url_pattern_matches(entry.url_pattern, site.origin.address)) {
        return false;
    }
    return any_matches(entry.window_patterns, site.window_label) ||
           any_matches(entry.webview_patterns, site.webview_label);
}

const std::vector<GrantEntry>* entries_for(
    const std::map<std::string, std::vector<GrantEntry>, std::less<>>& table,
    std::string_view command) {
    auto found = table.find(command);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

bool is_application_command(std::string_view command) {
    return command.find('/') == std::string_view::npos;
}

std::expected<Granted, std::string> check_call(const PermissionTable& table,
                                               std::string_view command, const CallSite& site) {
    if (!table.app_commands_checked && is_application_command(command)) {
        return Granted{};
    }
    if (const auto* denied = entries_for(table.denied_commands, command)) {
        for (const GrantEntry& entry : *denied) {
            if (entry_matches(entry, site)) {
                return std::unexpected(not_allowed_text(command));
            }
        }
    }
    Granted granted;
    if (const auto* allowed = entries_for(table.allowed_commands, command)) {
        for (const GrantEntry& entry : *allowed) {
            if (!entry_matches(entry, site)) {
                continue;
            }
            granted.entries.push_back(entry);
            if (entry.scope) {
                if (auto scope = table.scopes.find(*entry.scope); scope != table.scopes.end()) {
                    granted.scopes.push_back(scope->second);
                }
            }
        }
    }
    if (granted.entries.empty()) {
        return std::unexpected(not_allowed_text(command));
    }
    return granted;
}

}  // namespace shell::permissions
