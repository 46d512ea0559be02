#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/result.h"
#include "shell/opener/open_scope.h"

namespace shell::opener {

// The system's opener, started by its absolute path.
#ifdef __APPLE__
inline constexpr char kSystemOpener[] = "/usr/bin/open";
#else
inline constexpr char kSystemOpener[] = "/usr/bin/xdg-open";
#endif

// What a page asks the open command for.
struct OpenRequest {
    std::string path;
    std::optional<std::string> with;
};

// Reads the payload object: "path" (text, required) and "with" (text, optional).
Result<OpenRequest> parse_open_request(std::string_view payload_json);

// A program the open command will start.
struct OpenLaunch {
    std::string program;
    std::vector<std::string> arguments;
    // Without "with" the opener is started detached and not waited for.
    bool detached = true;

    friend bool operator==(const OpenLaunch&, const OpenLaunch&) = default;
};

// The launch for a request, or the page's error text: "with" must name an accepted program
// (compared lower-cased), then the address must pass the scope.
Result<OpenLaunch> plan_open(const OpenRequest& request, const OpenScope& scope,
                             const std::string& opener);

// Starts the launch. A detached one succeeds once started; one with "with" waits and fails on a
// non-zero exit status.
Result<> carry_out(const OpenLaunch& launch);

}  // namespace shell::opener
