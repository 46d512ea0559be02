#include "shell/permissions/call_origin.h"

#include "shell/url/url.h"

namespace shell::permissions {

CallOrigin classify_document(std::string_view address, std::string_view asset_scheme) {
    auto parsed = url::parse(address);
    if (!parsed) {
        return CallOrigin{ExecutionContext::Remote, std::string(address)};
    }
    if (parsed->scheme() == asset_scheme) {
        return CallOrigin{ExecutionContext::Local, parsed->href()};
    }
    return CallOrigin{ExecutionContext::Remote, parsed->href()};
}

}  // namespace shell::permissions
