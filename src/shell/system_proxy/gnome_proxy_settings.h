#pragma once

#include <optional>

#include "shell/system_proxy/proxy_choice.h"

namespace shell::system_proxy {

// GNOME's proxy settings through GSettings (dconf on a desktop), or nullopt where their schema
// is not installed.
std::optional<GnomeProxySettings> read_gnome_proxy_settings();

}  // namespace shell::system_proxy
