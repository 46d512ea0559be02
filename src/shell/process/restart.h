#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/api/result.h"

namespace shell::process {

// Where the window stood, handed from an instance to the one that replaces it.
struct WindowPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The program is to start again once it has ended, with its window at `place`. Ending the run
// loop is the caller's part.
void request_restart(const WindowPlace& place);
// The place the last request named, if one was made.
std::optional<WindowPlace> requested_restart();

// The arguments of the new instance, from those this one was started with: the same, but with
// its window shown even if this one started in the tray (its user asked for it in the window),
// and without the links it was started for, which were taken once already.
std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments);

// The place as the new instance reads it from its environment, and back. A text that is not a
// place with a positive size is none.
std::string place_text(const WindowPlace& place);
std::optional<WindowPlace> parse_place(std::string_view text);

// Replaces this process with a new instance of the program, in the same process so that the
// desktop still knows it as the same application. Only once the instance's lock, windows and
// engine are gone: the new one must not meet this one. Returns only on failure.
Result<> start_again(const std::vector<std::string>& arguments, const WindowPlace& place);

// The place a previous instance handed over, taken out of the environment so that no child
// inherits it. Called at start, before any other thread runs.
std::optional<WindowPlace> take_handed_over_place();

}  // namespace shell::process
