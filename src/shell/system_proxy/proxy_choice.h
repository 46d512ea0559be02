#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::system_proxy {

// GNOME's proxy settings (the schema org.gnome.system.proxy and its children), as read.
struct GnomeProxySettings {
    struct Server {
        std::string host;
        int port = 0;
    };
    // "none", "manual" or "auto".
    std::string mode = "none";
    std::string autoconfig_url;
    std::vector<std::string> ignore_hosts;
    bool use_same_proxy = true;
    Server http;
    Server https;
    Server socks;
};

// The engine's switches for GNOME's settings, as the engine's own browser reads them:
//  - none: no switch, a direct connection;
//  - manual: each proxy whose host is set and port not 0; the http proxy for every scheme when
//    use-same-proxy is on, or else per scheme: http, https (the http proxy where no https one
//    is set) and socks (version 5) for the rest; ignore-hosts as the bypass list;
//  - auto: the PAC address, or the network's own auto-detection (WPAD) when it is empty.
// A value the engine's switches cannot carry (spaces, quotes, separators) is left out.
std::vector<std::string> engine_proxy_switches(const GnomeProxySettings& settings);

// ignore-hosts as the engine's bypass list: entries joined by ';', blank and malformed ones
// left out. Both take "*.example.com", "example.com", addresses and "192.168.0.0/24".
std::string bypass_list(const std::vector<std::string>& ignore_hosts);

// Where the proxy settings of a start come from, first that applies:
enum class ProxySource {
    // The engine's proxy switches on the command line or in QTWEBENGINE_CHROMIUM_FLAGS: an
    // override for one start.
    EngineSwitches,
    // The proxy environment variables (http_proxy, https_proxy, all_proxy, auto_proxy, …):
    // the engine reads them itself.
    Environment,
    // GNOME's settings: on GNOME and the desktops built on its settings.
    Gnome,
    // The engine's own: KDE's settings on KDE, else none.
    Engine,
};

// `environment` gives a variable's value, or nullopt when it is not set; `arguments` are the
// program's own; `gnome_mode` is GNOME's mode setting, nullopt where its schema is missing.
ProxySource proxy_source(const std::vector<std::string>& arguments,
                         const std::function<std::optional<std::string>(const char*)>& environment,
                         const std::optional<std::string>& gnome_mode);

// Whether GNOME's settings are to be read at all: only where the desktop is GNOME or one built
// on its settings. Elsewhere GLib's settings are not touched.
bool may_read_gnome(const std::function<std::optional<std::string>(const char*)>& environment);

// QTWEBENGINE_CHROMIUM_FLAGS with `switches` added, each value in double quotes.
std::string with_switches(std::string_view flags, const std::vector<std::string>& switches);

}  // namespace shell::system_proxy
