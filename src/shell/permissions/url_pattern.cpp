#include "shell/permissions/url_pattern.h"

#include <string>

#include "shell/permissions/glob.h"
#include "shell/url/url.h"

namespace shell::permissions {

bool url_pattern_matches(std::string_view pattern, std::string_view address) {
    const std::size_t authority = pattern.find("://");
    if (authority == std::string_view::npos) {
        return false;
    }
    const std::size_t path_start = pattern.find('/', authority + 3);
    if (path_start == std::string_view::npos) {
        return false;
    }
    auto pattern_origin = url::parse(pattern.substr(0, path_start));
    auto document = url::parse(address);
    if (!pattern_origin || !document) {
        return false;
    }
    const std::string origin = pattern_origin->origin();
    if (origin == "null" || origin != document->origin()) {
        return false;
    }
    return glob_matches(pattern.substr(path_start), document->pathname() + document->search());
}

}  // namespace shell::permissions
