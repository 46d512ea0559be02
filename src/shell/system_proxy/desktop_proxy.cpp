#include "shell/system_proxy/desktop_proxy.h"

#include <cstdio>
#include <cstdlib>

#include "shell/system_proxy/gnome_proxy_settings.h"

namespace shell::system_proxy {

namespace {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void apply_desktop_proxy_settings(const std::vector<std::string>& arguments) {
    if (!may_read_gnome(environment_value)) {
        return;
    }
    const std::optional<GnomeProxySettings> gnome = read_gnome_proxy_settings();
    const ProxySource source =
        proxy_source(arguments, environment_value,
                     gnome ? std::optional<std::string>(gnome->mode) : std::nullopt);
    if (source != ProxySource::Gnome) {
        return;
    }
    const std::vector<std::string> switches = engine_proxy_switches(*gnome);
    if (switches.empty()) {
        return;
    }
    const std::string flags =
        with_switches(environment_value("QTWEBENGINE_CHROMIUM_FLAGS").value_or(""), switches);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    std::string said;
    for (const std::string& item : switches) {
        said += (said.empty() ? "" : " ") + item;
    }
    std::fprintf(stderr, "[proxy] GNOME's proxy settings (%s): %s\n", gnome->mode.c_str(),
                 said.c_str());
}

}  // namespace shell::system_proxy
