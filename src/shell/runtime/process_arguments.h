#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/process/restart.h"

namespace shell {

// The arguments the process was started with, program path first.
const std::vector<std::string>& process_arguments();
// All the arguments the process was started with, the rendering option among them.
const std::vector<std::string>& original_process_arguments();
// The value of the rendering option, which is not among the arguments above.
const std::optional<std::string>& process_rendering_option();
// Where the window of the instance this one replaces stood, once: the first window takes it.
std::optional<process::WindowPlace> take_window_place_handed_over();
// argc/argv in the form QApplication needs; they stay valid for the life of the process.
int& process_argc();
char** process_argv();

}  // namespace shell
