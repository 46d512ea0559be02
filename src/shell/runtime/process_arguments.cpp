#include "shell/runtime/process_arguments.h"

#include <utility>

#include "shell/api/builder.h"
#include "shell/rendering/rendering_option.h"

namespace shell {

namespace {

struct ProcessArguments {
    std::vector<std::string> texts;
    std::vector<std::string> original;
    std::optional<std::string> rendering_option;
    std::optional<process::WindowPlace> handed_over_place;
    int argc = 0;
    char** argv = nullptr;
};

ProcessArguments& stored() {
    static ProcessArguments arguments;
    return arguments;
}

}  // namespace

void remember_process_arguments(int argc, char** argv) {
    ProcessArguments& arguments = stored();
    arguments.original.assign(argv, argv + argc);
    // Still the only thread: the environment can change safely.
    arguments.handed_over_place = process::take_handed_over_place();
    arguments.rendering_option = rendering::take_rendering_option(argc, argv);
    arguments.argc = argc;
    arguments.argv = argv;
    arguments.texts.assign(argv, argv + argc);
}

const std::vector<std::string>& process_arguments() {
    return stored().texts;
}

const std::vector<std::string>& original_process_arguments() {
    return stored().original;
}

const std::optional<std::string>& process_rendering_option() {
    return stored().rendering_option;
}

std::optional<process::WindowPlace> take_window_place_handed_over() {
    return std::exchange(stored().handed_over_place, std::nullopt);
}

int& process_argc() {
    return stored().argc;
}

char** process_argv() {
    static char fallback_name[] = "solvarinde-meet";
    static char* fallback[] = {fallback_name, nullptr};
    ProcessArguments& arguments = stored();
    if (arguments.argv == nullptr) {
        arguments.argc = 1;
        arguments.argv = fallback;
        arguments.texts.assign(1, fallback_name);
    }
    return arguments.argv;
}

}  // namespace shell
