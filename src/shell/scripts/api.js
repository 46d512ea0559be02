// The page-side API object: the bridge call, the shell's page functions and the deep-link
// facility's current link. The shell facility adds its own member after this.
(function (native) {
  "use strict";
  var invoke = native.invoke;

  function camelCase(name) {
    return name.replace(/_([a-z])/g, function (match, letter) {
      return letter.toUpperCase();
    });
  }

  // One page function per command of a facility; each takes the payload object.
  function commands(facility, names, extra) {
    var group = extra || {};
    names.forEach(function (name) {
      group[camelCase(name)] = function (payload) {
        return invoke(facility + "/" + name, payload);
      };
    });
    return Object.freeze(group);
  }

  var api = {
    invoke: invoke,
    app: commands("app", ["name", "version", "identifier", "bundle_type", "shell_version",
                          "supports_multiple_windows", "add_listener", "remove_listener"]),
    event: Object.freeze({
      listen: native.listen,
      unlisten: native.unlisten,
      emit: function (event, payload) {
        return invoke("event/emit", { event: event, payload: payload === undefined ? null : payload });
      },
      emitTo: function (target, event, payload) {
        return invoke("event/emit_to", {
          target: target, event: event, payload: payload === undefined ? null : payload,
        });
      },
    }),
    window: commands("window", [
      "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "scale_factor", "inner_position", "outer_position",
      "inner_size", "outer_size", "title", "theme", "current_monitor", "primary_monitor",
      "all_monitors", "monitor_at_point", "cursor_position", "all", "toggle_maximize",
      "start_dragging"]),
    webview: commands("webview", ["all", "position", "size", "toggle_inspector", "print",
                                  "set_zoom"]),
    path: commands("path", ["resolve_directory", "resolve", "normalize", "join", "dirname",
                            "extname", "basename", "is_absolute"],
                   { sep: native.pathValues.sep, delimiter: native.pathValues.delimiter }),
    menu: commands("menu", [
      "create", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items",
      "item", "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked",
      "set_accelerator", "set_icon", "popup", "install_app_menu", "install_window_menu",
      "install_window_list_menu", "install_help_menu"]),
    tray: commands("tray", [
      "create", "find", "remove", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_folder", "set_icon_is_template", "set_menu_on_left_click",
      "set_icon_from_image"]),
    image: commands("image", ["create", "from_bytes", "from_path", "rgba", "size"]),
    resources: commands("resources", ["close"]),
    deepLink: Object.freeze({
      current: function () {
        return invoke("deep-link/current");
      },
    }),
  };

  Object.defineProperty(window, "solvarindeDesktop", {
    value: api,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})(window.__solvarindeNative);
