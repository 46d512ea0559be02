#pragma once

#include <expected>
#include <string>
#include <utility>

namespace shell {

// Errors cross every layer as plain text: that is also the form in which they reach a page.
using Error = std::string;

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> failure(std::string message) {
    return std::unexpected<Error>(std::move(message));
}

}  // namespace shell
