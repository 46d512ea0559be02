#include "shell/system_proxy/proxy_choice.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace shell::system_proxy {

namespace {

// What may stand in a switch's value: the engine's flags are split at blanks, and ';', ',' and
// '=' separate its rules.
bool plain_value(std::string_view value) {
    return !value.empty() && value.find_first_of(" \t\r\n\"'\\;,=") == std::string_view::npos;
}

bool configured(const GnomeProxySettings::Server& server) {
    return plain_value(server.host) && server.host.find('/') == std::string::npos &&
           server.port > 0 && server.port < 65536;
}

std::string server_text(const GnomeProxySettings::Server& server) {
    // An IPv6 address takes brackets before its port.
    const bool ipv6 = server.host.find(':') != std::string::npos && server.host.front() != '[';
    return (ipv6 ? "[" + server.host + "]" : server.host) + ':' + std::to_string(server.port);
}

std::string manual_rules(const GnomeProxySettings& settings) {
    const bool http = configured(settings.http);
    if (http && settings.use_same_proxy) {
        return server_text(settings.http);
    }
    std::vector<std::string> rules;
    if (http) {
        rules.push_back("http=" + server_text(settings.http));
    }
    if (configured(settings.https)) {
        rules.push_back("https=" + server_text(settings.https));
    } else if (http) {
        rules.push_back("https=" + server_text(settings.http));
    }
    if (configured(settings.socks)) {
        rules.push_back("socks=socks5://" + server_text(settings.socks));
    }
    std::string joined;
    for (const std::string& rule : rules) {
        joined += (joined.empty() ? "" : ";") + rule;
    }
    return joined;
}

std::vector<std::string> words(std::string_view text) {
    std::istringstream stream{std::string(text)};
    std::vector<std::string> found;
    for (std::string word; stream >> word;) {
        found.push_back(word);
    }
    return found;
}

bool is_proxy_switch(std::string_view word) {
    static constexpr std::array<std::string_view, 4> kSwitches{
        "--proxy-server", "--proxy-pac-url", "--no-proxy-server", "--proxy-auto-detect"};
    return std::any_of(kSwitches.begin(), kSwitches.end(), [word](std::string_view name) {
        return word == name || (word.substr(0, name.size()) == name && word.size() > name.size() &&
                                word[name.size()] == '=');
    });
}

bool gnome_desktop(std::string_view desktops) {
    static constexpr std::array<std::string_view, 7> kDesktops{
        "GNOME", "GNOME-Classic", "Unity", "X-Cinnamon", "Pantheon", "Budgie", "XFCE"};
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string_view name = desktops.substr(start, end - start);
        if (std::find(kDesktops.begin(), kDesktops.end(), name) != kDesktops.end()) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string bypass_list(const std::vector<std::string>& ignore_hosts) {
    std::string list;
    for (const std::string& host : ignore_hosts) {
        if (plain_value(host)) {
            list += (list.empty() ? "" : ";") + host;
        }
    }
    return list;
}

std::vector<std::string> engine_proxy_switches(const GnomeProxySettings& settings) {
    if (settings.mode == "manual") {
        const std::string rules = manual_rules(settings);
        if (rules.empty()) {
            return {};
        }
        std::vector<std::string> switches{"--proxy-server=" + rules};
        if (const std::string bypass = bypass_list(settings.ignore_hosts); !bypass.empty()) {
            switches.push_back("--proxy-bypass-list=" + bypass);
        }
        return switches;
    }
    if (settings.mode == "auto") {
        // A PAC address keeps its ';' and '=': it is one value, not rules.
        const std::string& url = settings.autoconfig_url;
        if (url.empty()) {
            return {"--proxy-auto-detect"};
        }
        if (url.find_first_of(" \t\r\n\"'\\") != std::string::npos) {
            return {};
        }
        return {"--proxy-pac-url=" + url};
    }
    return {};
}

ProxySource proxy_source(const std::vector<std::string>& arguments,
                         const std::function<std::optional<std::string>(const char*)>& environment,
                         const std::optional<std::string>& gnome_mode) {
    std::vector<std::string> given(arguments.begin(), arguments.end());
    if (const auto flags = environment("QTWEBENGINE_CHROMIUM_FLAGS")) {
        const std::vector<std::string> more = words(*flags);
        given.insert(given.end(), more.begin(), more.end());
    }
    if (std::any_of(given.begin(), given.end(), is_proxy_switch)) {
        return ProxySource::EngineSwitches;
    }
    for (const char* name : {"auto_proxy", "all_proxy", "ALL_PROXY", "http_proxy", "HTTP_PROXY",
                             "https_proxy", "HTTPS_PROXY", "SOCKS_SERVER"}) {
        const auto value = environment(name);
        if (value && !value->empty()) {
            return ProxySource::Environment;
        }
    }
    if (!gnome_mode) {
        return ProxySource::Engine;
    }
    const std::string desktops = environment("XDG_CURRENT_DESKTOP").value_or("");
    if (gnome_desktop(desktops)) {
        return ProxySource::Gnome;
    }
    return ProxySource::Engine;
}

bool may_read_gnome(const std::function<std::optional<std::string>(const char*)>& environment) {
    return gnome_desktop(environment("XDG_CURRENT_DESKTOP").value_or(""));
}

std::string with_switches(std::string_view flags, const std::vector<std::string>& switches) {
    std::string joined(flags);
    for (const std::string& item : switches) {
        const std::size_t equals = item.find('=');
        const std::string text = equals == std::string::npos ? item
                                                             : item.substr(0, equals + 1) + '"' +
                                                                   item.substr(equals + 1) + '"';
        joined += (joined.empty() ? "" : " ") + text;
    }
    return joined;
}

}  // namespace shell::system_proxy
