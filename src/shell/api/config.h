#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/permissions.h"
#include "shell/api/result.h"

namespace shell {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]", numbers without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string product_name;
    std::string version_text;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
    std::string identifier;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct WindowConfig {
    std::string label;
    bool create_at_start = true;
    // Relative to the asset origin.
    std::string start_path;
    std::string title;
    std::string user_agent;
    LogicalSize inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool centered = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool accept_first_mouse = false;
    bool devtools = true;
    bool zoom_hotkeys = false;
    bool drag_drop = true;
    bool incognito = false;
    bool javascript = true;
};

struct ScriptEnvironment {
    bool global_api = true;
    bool freeze_prototype = false;
};

struct Config {
    PackageInfo package;
    std::string service_base_url;
    std::vector<WindowConfig> windows;
    ScriptEnvironment scripts;
    std::vector<std::string> deep_link_schemes;
    PermissionTable permissions;
};

}  // namespace shell
