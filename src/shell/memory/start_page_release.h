#pragma once

#include <string>
#include <string_view>

namespace shell::memory {

// Decides when the memory that the built-in start page used may be handed back to the system:
// when the first document from elsewhere has loaded after it (the service's page, or the error
// page of its failed load). The start page is shown for a moment only, but its animated
// colour fields leave tens of megabytes freed and still held by the process, which the rest
// of the session would otherwise carry.
class StartPageRelease {
  public:
    // `start_origin` is the start page's origin, e.g. "meetapp://localhost".
    explicit StartPageRelease(std::string start_origin);

    // A main-frame load ended at `address`. True once per showing of the start page: for the
    // first load off its origin after it. A window that never showed the start page has nothing
    // of it to give back.
    bool load_finished(std::string_view address);

  private:
    std::string start_origin_;
    bool start_page_shown_ = false;
};

}  // namespace shell::memory
