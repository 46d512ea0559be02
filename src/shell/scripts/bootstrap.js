// Runs first in every top-level document: marks the document as running inside the desktop
// shell and creates the internal object that carries the command bridge.
(function () {
  "use strict";
  Object.defineProperty(window, "__SOLVARINDE_DESKTOP__", {
    value: true,
    writable: false,
    enumerable: false,
    configurable: false,
  });
  if (!Object.prototype.hasOwnProperty.call(window, "__solvarindeNative")) {
    Object.defineProperty(window, "__solvarindeNative", {
      value: {},
      writable: false,
      enumerable: false,
      configurable: false,
    });
  }
})();
