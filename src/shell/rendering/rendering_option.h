#pragma once

#include <optional>
#include <string>

namespace shell::rendering {

// Takes every "--rendering=VALUE" (or a bare "--rendering") out of argv, after the program name,
// and returns the last one's value ("" for a bare one). The option is the shell's own: neither
// Qt, nor the web engine (which reads the application's arguments as its own switches), nor the
// deep-link facility and a running instance, which look at the arguments in order, see it.
// argv keeps its null terminator; argc is lowered to match.
std::optional<std::string> take_rendering_option(int& argc, char** argv);

}  // namespace shell::rendering
