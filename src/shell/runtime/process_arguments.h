#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell {

// The arguments the process was started with, program path first.
const std::vector<std::string>& process_arguments();
// The value of the rendering option, which is not among the arguments above.
const std::optional<std::string>& process_rendering_option();
// argc/argv in the form QApplication needs; they stay valid for the life of the process.
int& process_argc();
char** process_argv();

}  // namespace shell
