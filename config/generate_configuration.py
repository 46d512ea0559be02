#!/usr/bin/env python3
"""Turns the configuration data of this folder into C++ constant data.

Usage: generate_configuration.py CONFIG_DIR OUTPUT_CPP SERVICE_BASE_URL APP_IDENTIFIER
                                 [GRANT_SERVICE_ORIGIN]

GRANT_SERVICE_ORIGIN ("ON" or "OFF", default "OFF") adds the remote grants for the service's
own pages to the permission table.
"""
import json
import pathlib
import sys

import permission_table


def cxx_string(text):
    escaped = json.dumps(text, ensure_ascii=True)[1:-1]
    return '"' + escaped.replace("?", "\\?") + '"'


def cxx_bool(value):
    return "true" if value else "false"


def window_lines(window, user_agent):
    w = "        window."
    lines = [
        "    {",
        "        shell::WindowConfig window;",
        f"{w}label = {cxx_string(window['label'])};",
        f"{w}create_at_start = {cxx_bool(window['create'])};",
        f"{w}start_path = {cxx_string(window['url'])};",
        f"{w}title = {cxx_string(window['title'])};",
        f"{w}user_agent = {cxx_string(user_agent)};",
        f"{w}inner_size = {{{float(window['width'])}, {float(window['height'])}}};",
    ]
    if "minWidth" in window:
        lines.append(f"{w}min_inner_size = shell::LogicalSize{{{float(window['minWidth'])}, {float(window['minHeight'])}}};")
    if "maxWidth" in window:
        lines.append(f"{w}max_inner_size = shell::LogicalSize{{{float(window['maxWidth'])}, {float(window['maxHeight'])}}};")
    flags = {
        "center": "centered", "resizable": "resizable", "maximizable": "maximizable",
        "minimizable": "minimizable", "closable": "closable", "fullscreen": "fullscreen",
        "maximized": "maximized", "visible": "visible", "focus": "focus", "focusable": "focusable",
        "decorations": "decorations", "shadow": "shadow", "transparent": "transparent",
        "alwaysOnTop": "always_on_top", "alwaysOnBottom": "always_on_bottom",
        "visibleOnAllWorkspaces": "visible_on_all_workspaces",
        "contentProtected": "content_protected", "skipTaskbar": "skip_taskbar",
        "acceptFirstMouse": "accept_first_mouse", "devtools": "devtools",
        "zoomHotkeysEnabled": "zoom_hotkeys", "dragDropEnabled": "drag_drop",
        "incognito": "incognito", "javascript": "javascript",
    }
    for key, member in flags.items():
        if key in window:
            lines.append(f"{w}{member} = {cxx_bool(window[key])};")
    lines += ["        config.windows.push_back(std::move(window));", "    }"]
    return lines


def main():
    config_dir, output, base_url, identifier = sys.argv[1:5]
    grant_service_origin = len(sys.argv) > 5 and sys.argv[5].upper() in ("ON", "TRUE", "1", "YES")
    app = json.loads(pathlib.Path(config_dir, "app.json").read_text())
    package = app["package"]
    body = [
        "    shell::Config config;",
        f"    config.package.product_name = {cxx_string(package['productName'])};",
        f"    config.package.version_text = {cxx_string(package['version'])};",
        f"    auto version = shell::parse_semantic_version(config.package.version_text);",
        "    if (!version) {",
        "        return shell::failure(\"package version: \" + version.error());",
        "    }",
        "    config.package.version = *version;",
        f"    config.package.authors = {cxx_string(package['authors'])};",
        f"    config.package.description = {cxx_string(package['description'])};",
        f"    config.package.package_name = {cxx_string(package['packageName'])};",
        f"    config.package.identifier = {cxx_string(identifier)};",
        f"    config.service_base_url = {cxx_string(base_url)};",
        f"    config.scripts.global_api = {cxx_bool(app['scripts']['globalApi'])};",
        f"    config.scripts.freeze_prototype = {cxx_bool(app['scripts']['freezePrototype'])};",
    ]
    for window in app["windows"]:
        body += window_lines(window, app["userAgent"])
    for scheme in app["facilities"]["deep-link"]["desktopSchemes"]:
        body.append(f"    config.deep_link_schemes.push_back({cxx_string(scheme)});")
    permissions = pathlib.Path(config_dir, "permissions.json")
    if permissions.exists():
        body.append("    config.permissions = permission_table();")
    body.append("    return config;")
    table = []
    if permissions.exists():
        data = json.loads(permissions.read_text())
        table = ["", *permission_table.cxx_definition(data, base_url, grant_service_origin)]

    source = "\n".join([
        "// Generated from config/*.json at build time. Do not edit.",
        '#include "config/configuration.h"',
        '#include "config/permission_table.h"' if permissions.exists() else "",
        "",
        "#include <initializer_list>",
        "#include <map>",
        "#include <optional>",
        "#include <string>",
        "#include <string_view>",
        "#include <utility>",
        "#include <vector>",
        "",
        "namespace config {",
        "",
        "shell::Result<shell::Config> create_configuration() {",
        *body,
        "}",
        *table,
        "",
        "}  // namespace config",
        "",
    ])
    out = pathlib.Path(output)
    if not out.exists() or out.read_text() != source:
        out.write_text(source)


if __name__ == "__main__":
    main()
