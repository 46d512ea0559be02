#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell::spelling {

// The user's own words, one a line, with `word` added at the end. Nothing when there is nothing
// to add: the word is there already, or it is empty or holds white space or a control character
// or a slash (a dictionary line is a single word, its affix flags after a slash).
std::optional<std::string> with_added_word(std::string_view words, std::string_view word);

}  // namespace shell::spelling
