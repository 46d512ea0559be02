#include "shell/memory/start_page_release.h"

#include <utility>

#include "shell/url/url.h"

namespace shell::memory {

namespace {

// Scheme and host as the URL parser reads them; the start page's scheme is not a special one,
// so its origin is opaque and cannot be compared as a whole.
bool same_scheme_and_host(std::string_view address, std::string_view origin) {
    const auto document = url::parse(address);
    const auto start = url::parse(origin);
    return document && start && document->scheme() == start->scheme() &&
           document->hostname() == start->hostname();
}

}  // namespace

StartPageRelease::StartPageRelease(std::string start_origin)
    : start_origin_(std::move(start_origin)) {}

bool StartPageRelease::load_finished(std::string_view address) {
    if (same_scheme_and_host(address, start_origin_)) {
        start_page_shown_ = true;
        return false;
    }
    return std::exchange(start_page_shown_, false);
}

}  // namespace shell::memory
