// The page side of the command bridge. The shell prepends the web channel's client library to
// this file inside one function, so `QWebChannel` is in scope here and leaks into no page.
(function (native) {
  "use strict";
  var CHANNEL_OBJECT = "solvarindeNative";
  var pending = new Map();
  var waiting = [];
  var remote = null;
  var handlers = new Map();
  var transport = typeof qt !== "undefined" && qt && qt.webChannelTransport;

  // A random prefix per document, so that an answer meant for an earlier document can never
  // settle a call of this one; a count after it tells this document's calls apart.
  var callPrefix = null;
  var callCount = 0;

  function newCallId() {
    if (callPrefix === null) {
      var words = new Uint32Array(4);
      crypto.getRandomValues(words);
      callPrefix = Array.prototype.map.call(words, function (word) {
        return word.toString(16);
      }).join("-");
    }
    callCount += 1;
    return callPrefix + "." + callCount;
  }

  function settle(id, ok, value) {
    var call = pending.get(id);
    if (!call) {
      return;
    }
    pending.delete(id);
    if (!ok) {
      call.reject(String(value));
      return;
    }
    var result;
    try {
      result = JSON.parse(value);
    } catch (error) {
      call.reject("the command's result is not JSON");
      return;
    }
    call.resolve(result);
  }

  function fire(name, payloadJson) {
    var listening = handlers.get(name);
    if (!listening) {
      return;
    }
    var payload = null;
    try {
      payload = JSON.parse(payloadJson);
    } catch (error) {
      return;
    }
    listening.forEach(function (handler, id) {
      try {
        handler({ event: name, id: id, payload: payload });
      } catch (error) {
        setTimeout(function () {
          throw error;
        });
      }
    });
  }

  // A command that answers at once does so in the call's reply, [ok, value]; the others answer
  // later through the answered signal, and their reply is empty.
  function send(call) {
    remote.invoke(call.id, call.command, call.payload, function (reply) {
      if (Array.isArray(reply) && reply.length === 2) {
        settle(call.id, reply[0], reply[1]);
      }
    });
  }

  if (transport) {
    new QWebChannel(transport, function (channel) {
      remote = channel.objects[CHANNEL_OBJECT];
      remote.answered.connect(settle);
      remote.event_fired.connect(fire);
      var queued = waiting;
      waiting = [];
      queued.forEach(send);
    });
  }

  // Calls a native command; the promise settles with its result or its error text.
  native.invoke = function (command, payload, options) {
    void options;
    return new Promise(function (resolve, reject) {
      if (!transport) {
        reject("the command bridge is not available in this document");
        return;
      }
      var text;
      try {
        text = JSON.stringify(payload === undefined ? {} : payload);
      } catch (error) {
        reject(String((error && error.message) || error));
        return;
      }
      var call = { id: newCallId(), command: String(command), payload: text || "{}" };
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (remote) {
        send(call);
      } else {
        waiting.push(call);
      }
    });
  };

  // Event listeners: the native side answers with the listener's id.
  native.listen = function (event, handler) {
    return native.invoke("event/listen", { event: event }).then(function (id) {
      if (!handlers.has(event)) {
        handlers.set(event, new Map());
      }
      handlers.get(event).set(id, handler);
      return function unlisten() {
        return native.unlisten(event, id);
      };
    });
  };

  native.unlisten = function (event, id) {
    var listening = handlers.get(event);
    if (listening) {
      listening.delete(id);
    }
    return native.invoke("event/unlisten", { event: event, id: id });
  };
})(window.__solvarindeNative);
