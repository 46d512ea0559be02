#pragma once

#include <string>
#include <string_view>

#include "shell/api/permissions.h"

namespace shell::permissions {

// Where a call comes from, worked out from the address of the calling document.
struct CallOrigin {
    ExecutionContext context = ExecutionContext::Remote;
    // The document's address; what remote URL patterns are matched against.
    std::string address;

    friend bool operator==(const CallOrigin&, const CallOrigin&) = default;
};

// Local when the document belongs to the scheme the shell serves its own assets from; remote
// otherwise. A document's address is always absolute: one that does not parse is remote, so an
// empty or broken address never gains the local grants.
CallOrigin classify_document(std::string_view address, std::string_view asset_scheme);

}  // namespace shell::permissions
