#pragma once

#include <string>
#include <vector>

namespace shell::system_proxy {

// Hands the engine the desktop's proxy settings where it would not read them itself (GNOME's),
// through its switches: before the engine starts, as it reads them once. `arguments` are the
// program's own, which may carry the engine's switches already.
void apply_desktop_proxy_settings(const std::vector<std::string>& arguments);

}  // namespace shell::system_proxy
