// UTS #46 processing through libidn2.

#include <idn2.h>

#include <cstdlib>
#include <string>

#include "shell/url/idna.h"

namespace url::detail {

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
    // The library reads a NUL-terminated string.
    if (domain.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string input(domain);
    char* output = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
        std::free(output);
        return std::nullopt;
    }
    std::string result(output);
    std::free(output);
    return result;
}

}  // namespace url::detail
