#pragma once

#include <string>
#include <vector>

#include "shell/facilities/facility_context.h"

namespace shell::bridge {

// Reads one of the compiled-in page scripts (":/scripts/<name>.js").
std::string read_page_script(const char* name);

// The shell's own scripts, in the order they run before any facility's: the bootstrap, the
// bridge (with the web channel's client library), the standard behaviours and the page-side API
// object.
std::vector<PageScript> shell_page_scripts();

}  // namespace shell::bridge
