#include "shell/rendering/rendering_option.h"

#include <string_view>

#include "shell/rendering/rendering_choice.h"

namespace shell::rendering {

std::optional<std::string> take_rendering_option(int& argc, char** argv) {
    std::optional<std::string> value;
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == kOption) {
            value = std::string();
            continue;
        }
        if (argument.starts_with(kOption) && argument.size() > kOption.size() &&
            argument[kOption.size()] == '=') {
            value = std::string(argument.substr(kOption.size() + 1));
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (kept < argc) {
        argv[kept] = nullptr;
    }
    argc = kept;
    return value;
}

}  // namespace shell::rendering
