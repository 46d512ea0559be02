// The shell facility's link interception: a link that would open a new browsing context and
// points to a web, mail or telephone address goes to the system's handler instead.
(function (native) {
  "use strict";
  var PREFIXES = ["http://", "https://", "mailto:", "tel:"];

  // The innermost link the click went through. The event's path reaches into open shadow
  // roots (web components), where the retargeted event.target stops at the host.
  function linkOf(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof Element && path[i].matches("a")) {
        return path[i];
      }
    }
    return null;
  }

  function onClick(event) {
    var anchor = linkOf(event);
    if (!anchor) {
      return;
    }
    var address = typeof anchor.href === "string" ? anchor.href : "";
    var known = PREFIXES.some(function (prefix) {
      return address.indexOf(prefix) === 0;
    });
    if (!address || !known || anchor.getAttribute("target") !== "_blank") {
      return;
    }
    // Not waited for: a refusal or failure shows nothing, the click stays cancelled.
    native.invoke("shell/open", { path: address }).catch(function () {});
    event.preventDefault();
  }

  function setUp() {
    if (document.body) {
      document.body.addEventListener("click", onClick);
    }
  }

  if (document.readyState === "interactive" || document.readyState === "complete") {
    setUp();
  } else {
    document.addEventListener("DOMContentLoaded", setUp, true);
  }
})(window.__solvarindeNative);
