#include "shell/spelling/user_words.h"

#include <algorithm>

namespace shell::spelling {

namespace {

bool is_single_word(std::string_view word) {
    return !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7f || c == '/';
    });
}

}  // namespace

std::optional<std::string> with_added_word(std::string_view words, std::string_view word) {
    if (!is_single_word(word)) {
        return std::nullopt;
    }
    std::string_view rest = words;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line == word) {
            return std::nullopt;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string result(words);
    if (!result.empty() && result.back() != '\n') {
        result += '\n';
    }
    result.append(word);
    result += '\n';
    return result;
}

}  // namespace shell::spelling
