#pragma once

#include <optional>
#include <string>

#include "shell/api/result.h"
#include "shell/rendering/rendering_choice.h"

namespace shell::rendering {

// The path for this machine: the override (the command line's, else SOLVARINDE_MEET_RENDERING),
// else what its render nodes and LIBGL_ALWAYS_SOFTWARE say. An unknown override is an error.
Result<Choice> choose_for_this_machine(const std::optional<std::string>& command_line_option);

// Sets the chosen path up and logs it. Runs before the application object exists: Qt Quick's
// graphics API and the engine's switches are fixed when they are first used.
void apply(const Choice& choice);

}  // namespace shell::rendering
