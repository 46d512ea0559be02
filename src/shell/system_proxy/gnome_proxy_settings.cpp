#include "shell/system_proxy/gnome_proxy_settings.h"

#include <gio/gio.h>

#include <memory>

namespace shell::system_proxy {

namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

std::string string_of(GSettings* settings, const char* key) {
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value != nullptr ? value : "";
    g_free(value);
    return text;
}

GnomeProxySettings::Server server_of(GSettings* settings, const char* child) {
    const Settings server(g_settings_get_child(settings, child));
    return {string_of(server.get(), "host"), g_settings_get_int(server.get(), "port")};
}

}  // namespace

std::optional<GnomeProxySettings> read_gnome_proxy_settings() {
    // g_settings_new() ends the process for a schema that is not installed: look first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return std::nullopt;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
    if (schema == nullptr) {
        return std::nullopt;
    }
    g_settings_schema_unref(schema);
    const Settings settings(g_settings_new(kSchema));
    GnomeProxySettings read;
    read.mode = string_of(settings.get(), "mode");
    read.autoconfig_url = string_of(settings.get(), "autoconfig-url");
    read.use_same_proxy = g_settings_get_boolean(settings.get(), "use-same-proxy") != FALSE;
    gchar** hosts = g_settings_get_strv(settings.get(), "ignore-hosts");
    for (gchar** host = hosts; host != nullptr && *host != nullptr; ++host) {
        read.ignore_hosts.emplace_back(*host);
    }
    g_strfreev(hosts);
    read.http = server_of(settings.get(), "http");
    read.https = server_of(settings.get(), "https");
    read.socks = server_of(settings.get(), "socks");
    return read;
}

}  // namespace shell::system_proxy
