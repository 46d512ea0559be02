#pragma once

#include <functional>
#include <string_view>

namespace app {

// Receives one diagnostic line, without its line feed.
using LineWriter = std::function<void(std::string_view line)>;

// Writes the line and its line feed to standard error in one write, so lines of different
// threads never tear.
void write_stderr_line(std::string_view line);

}  // namespace app
