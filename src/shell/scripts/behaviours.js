// The shell's standard behaviours in every top-level document: path values, drag regions, print
// and the inspector key. The shell replaces the platform placeholder before injection.
(function (native, platform) {
  "use strict";
  var invoke = native.invoke;

  function quietly(promise) {
    promise.catch(function () {});
  }

  // Path values of this platform.
  native.pathValues = Object.freeze({ sep: "/", delimiter: ":" });

  // Drag regions: pressing a marked element asks the shell to move the window.
  var DRAG_ATTRIBUTE = "data-solvarinde-drag-region";
  var CLICKABLE = ["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"];
  var INTERACTIVE_ROLES = ["button", "link", "menuitem", "tab", "checkbox", "radio", "switch",
                           "option"];

  function isClickable(element) {
    if (CLICKABLE.indexOf(element.tagName) >= 0) {
      return true;
    }
    var editable = element.getAttribute("contenteditable");
    if (editable !== null && editable !== "false") {
      return true;
    }
    var tabindex = element.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") {
      return true;
    }
    return INTERACTIVE_ROLES.indexOf(element.getAttribute("role")) >= 0;
  }

  function inDragRegion(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var element = path[i];
      if (!(element instanceof HTMLElement)) {
        continue;
      }
      var value = element.getAttribute(DRAG_ATTRIBUTE);
      if (value === null) {
        if (isClickable(element)) {
          return false;
        }
        continue;
      }
      if (value === "false") {
        return false;
      }
      if (value === "deep") {
        return true;
      }
      if (value === "" || value === "true") {
        return i === 0;
      }
    }
    return false;
  }

  var doubleClickAt = null;

  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
      return;
    }
    if (!inDragRegion(event)) {
      return;
    }
    if (event.detail === 2) {
      doubleClickAt = { x: event.clientX, y: event.clientY };
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    quietly(invoke("window/start_dragging"));
  });

  document.addEventListener("mouseup", function (event) {
    if (event.button !== 0 || event.detail !== 2) {
      return;
    }
    var at = doubleClickAt;
    doubleClickAt = null;
    if (!at || at.x !== event.clientX || at.y !== event.clientY || !inDragRegion(event)) {
      return;
    }
    quietly(invoke("window/toggle_maximize"));
  });

  // Printing goes through the shell's print command.
  window.print = function () {
    return invoke("webview/print");
  };

  // The inspector key: the platform's own convention.
  function isInspectorKey(event) {
    var modifiers = platform === "macos" ? event.metaKey && event.altKey
                                         : event.ctrlKey && event.shiftKey;
    return modifiers && event.code === "KeyI";
  }

  function setUpInspectorKey() {
    document.addEventListener("keydown", function (event) {
      if (isInspectorKey(event)) {
        quietly(invoke("webview/toggle_inspector"));
      }
    });
  }

  if (document.readyState === "interactive" || document.readyState === "complete") {
    setUpInspectorKey();
  } else {
    document.addEventListener("DOMContentLoaded", setUpInspectorKey);
  }
})(window.__solvarindeNative, "%PLATFORM%");
