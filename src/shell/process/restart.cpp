#include "shell/process/restart.h"

#include <unistd.h>

#ifdef __linux__
#include <linux/close_range.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "shell/api/autostart.h"
#include "shell/api/process.h"

namespace shell::process {

namespace {

constexpr std::string_view kPlaceVariable = "SOLVARINDE_MEET_WINDOW_PLACE";

std::optional<WindowPlace>& pending() {
    static std::optional<WindowPlace> place;
    return place;
}

}  // namespace

void request_restart(const WindowPlace& place) {
    pending() = place;
}

std::optional<WindowPlace> requested_restart() {
    return pending();
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& arguments) {
    // The mode, if any, is the first argument; "--open-url" takes all that follow.
    std::vector<std::string> kept;
    for (const std::string& argument : arguments) {
        if (kept.size() == 1 && argument == "--open-url") {
            break;
        }
        if (kept.size() != 1 || argument != kHiddenArgument) {
            kept.push_back(argument);
        }
    }
    return kept;
}

std::string place_text(const WindowPlace& place) {
    return std::to_string(place.x) + ',' + std::to_string(place.y) + ',' +
           std::to_string(place.width) + ',' + std::to_string(place.height);
}

std::optional<WindowPlace> parse_place(std::string_view text) {
    int values[4] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int index = 0; index < 4; ++index) {
        if (index > 0) {
            if (at == end || *at != ',') {
                return std::nullopt;
            }
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, values[index]);
        if (error != std::errc() || next == at) {
            return std::nullopt;
        }
        at = next;
    }
    if (at != end || values[2] <= 0 || values[3] <= 0) {
        return std::nullopt;
    }
    return WindowPlace{values[0], values[1], values[2], values[3]};
}

Result<> start_again(const std::vector<std::string>& arguments, const WindowPlace& place) {
    if (arguments.empty()) {
        return failure("no program to start");
    }
    // What any launched program gets (this one's as it was at start, with no activation grant),
    // and the place: this process's environment is never changed for it.
    std::vector<std::string> entries = launch_environment();
    entries.push_back(std::string(kPlaceVariable) + '=' + place_text(place));
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);
    std::vector<std::string> texts = arguments;
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
#ifdef __linux__
    // Nothing this instance opened reaches the new one; should the start fail, it all stays.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The program's own file, even if its path was relative or has been replaced since.
    ::execve("/proc/self/exe", argv.data(), environment.data());
#endif
    ::execve(argv[0], argv.data(), environment.data());
    return failure(std::string("cannot start ") + arguments.front() + ": " + std::strerror(errno));
}

std::optional<WindowPlace> take_handed_over_place() {
    const std::string name(kPlaceVariable);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    std::optional<WindowPlace> place = parse_place(value);
    ::unsetenv(name.c_str());
    return place;
}

}  // namespace shell::process
