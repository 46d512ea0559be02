// The shell facility's member of the page-side API object.
(function (native) {
  "use strict";
  var api = window.solvarindeDesktop;
  if (!api) {
    return;
  }
  Object.defineProperty(api, "shell", {
    value: Object.freeze({
      open: function (path, application) {
        var payload = { path: path };
        if (application !== undefined && application !== null) {
          payload["with"] = application;
        }
        return native.invoke("shell/open", payload);
      },
    }),
    writable: false,
    enumerable: true,
    configurable: false,
  });
})(window.__solvarindeNative);
