#pragma once

#include <string>
#include <string_view>

namespace shell {

// `text` as HTML text, for the program's own pages: it stays text in markup and in a quoted
// attribute, whatever it holds.
std::string html_text(std::string_view text);

}  // namespace shell
