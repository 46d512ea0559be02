#include <charconv>

#include "shell/api/config.h"

namespace shell {

namespace {

Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
    if (text.empty()) {
        return failure("the " + std::string(what) + " number is missing");
    }
    if (text.size() > 1 && text.front() == '0') {
        return failure("the " + std::string(what) + " number has a leading zero");
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return failure("the " + std::string(what) + " number is not a number");
    }
    return value;
}

bool is_identifier_list(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    bool empty_identifier = true;
    for (char c : text) {
        if (c == '.') {
            if (empty_identifier) {
                return false;
            }
            empty_identifier = true;
        } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-') {
            empty_identifier = false;
        } else {
            return false;
        }
    }
    return !empty_identifier;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!is_identifier_list(version.build)) {
            return failure("invalid build metadata in version \"" + std::string(text) + "\"");
        }
        text = text.substr(0, plus);
    }
    std::string_view core = text;
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!is_identifier_list(version.pre_release)) {
            return failure("invalid pre-release part in version \"" + std::string(text) + "\"");
        }
        core = text.substr(0, dash);
    }
    auto first_dot = core.find('.');
    auto second_dot =
        first_dot == std::string_view::npos ? first_dot : core.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return failure("version \"" + std::string(core) + "\" is not MAJOR.MINOR.PATCH");
    }
    auto major = parse_number(core.substr(0, first_dot), "major");
    auto minor = parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
    auto patch = parse_number(core.substr(second_dot + 1), "patch");
    for (const auto* part : {&major, &minor, &patch}) {
        if (!*part) {
            return failure("version \"" + std::string(core) + "\": " + part->error());
        }
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

}  // namespace shell
