#include "shell/system_proxy/desktop_proxy.h"

namespace shell::system_proxy {

// The engine reads the system's proxy settings itself here.
void apply_desktop_proxy_settings(const std::vector<std::string>&) {}

}  // namespace shell::system_proxy
