// The page-side API object: the bridge call, one member per facility of the shell's own commands
// and the deep-link facility's current link. The shell facility adds its own member after this.
// The shell replaces the placeholder of the handled commands before injection: the object offers
// exactly the commands that have a handler.
(function (native, handled) {
  "use strict";
  var invoke = native.invoke;

  function camelCase(name) {
    return name.replace(/_([a-z])/g, function (match, letter) {
      return letter.toUpperCase();
    });
  }

  function withPayload(payload) {
    return payload === undefined ? null : payload;
  }

  // Commands whose page function takes arguments of its own instead of the payload object.
  var own = {
    event: {
      listen: native.listen,
      unlisten: native.unlisten,
      emit: function (event, payload) {
        return invoke("event/emit", { event: event, payload: withPayload(payload) });
      },
      emit_to: function (target, event, payload) {
        return invoke("event/emit_to", { target: target, event: event, payload: withPayload(payload) });
      },
    },
  };

  // Members of a facility that are values, not commands.
  var values = {
    path: { sep: native.pathValues.sep, delimiter: native.pathValues.delimiter },
  };

  // One page function per handled command of a facility; by default it takes the payload
  // object.
  function commands(facility) {
    var group = Object.assign({}, values[facility]);
    var special = own[facility] || {};
    handled[facility].forEach(function (name) {
      group[camelCase(name)] = Object.prototype.hasOwnProperty.call(special, name)
        ? special[name]
        : function (payload) {
          return invoke(facility + "/" + name, payload);
        };
    });
    return Object.freeze(group);
  }

  var api = { invoke: invoke };
  Object.keys(handled).forEach(function (facility) {
    api[facility] = commands(facility);
  });
  api.deepLink = Object.freeze({
    current: function () {
      return invoke("deep-link/current");
    },
  });

  Object.defineProperty(window, "solvarindeDesktop", {
    value: api,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})(window.__solvarindeNative, %HANDLED_COMMANDS%);
