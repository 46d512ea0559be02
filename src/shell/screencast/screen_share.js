// Answers getDisplayMedia() with the screen the program captures through the desktop's portal.
// Injected into the top-level document only where the engine cannot capture; does nothing
// outside the service's origin.
(function () {
  "use strict";
  var ORIGIN = "@ORIGIN@";
  var BASE = "@SCHEME@://@KEY@";
  if (location.origin !== ORIGIN || !navigator.mediaDevices) {
    return;
  }
  var HEADER = 16;

  function notAllowed() {
    return new DOMException("Permission denied", "NotAllowedError");
  }

  // XHR: the engine refuses fetch() to the program's own scheme.
  function ask(path, binary) {
    return new Promise(function (resolve, reject) {
      var request = new XMLHttpRequest();
      request.open("GET", BASE + path);
      if (binary) {
        request.responseType = "arraybuffer";
      }
      request.onload = function () {
        if (request.status === 200) {
          resolve(request.response);
        } else {
          reject(new Error(String(request.status)));
        }
      };
      request.onerror = function () { reject(new Error("refused")); };
      request.send();
    });
  }

  // The page's copy of the screen in I420. A frame's body carries only the bands of rows
  // that changed since the frame before: a header (number, width, height, run count), each
  // run's first band and band count, then each run's Y, U and V rows.
  var BAND_ROWS = 16;
  function Screen() {
    this.width = 0;
    this.height = 0;
    this.bytes = new Uint8Array(0);
  }
  Screen.prototype.apply = function (buffer) {
    var header = new DataView(buffer);
    var width = header.getUint32(4, true), height = header.getUint32(8, true);
    var runs = header.getUint32(12, true);
    var chromaWidth = (width + 1) >> 1, chromaHeight = (height + 1) >> 1;
    var luma = width * height, chroma = chromaWidth * chromaHeight;
    if (width !== this.width || height !== this.height) {
      this.width = width;
      this.height = height;
      this.bytes = new Uint8Array(luma + 2 * chroma);
    }
    var planes = [[0, width, height, BAND_ROWS],
                  [luma, chromaWidth, chromaHeight, BAND_ROWS / 2],
                  [luma + chroma, chromaWidth, chromaHeight, BAND_ROWS / 2]];
    var source = new Uint8Array(buffer);
    var at = HEADER + 8 * runs;
    for (var r = 0; r < runs; r++) {
      var first = header.getUint32(HEADER + 8 * r, true);
      var count = header.getUint32(HEADER + 8 * r + 4, true);
      for (var p = 0; p < 3; p++) {
        var plane = planes[p];
        var top = first * plane[3];
        var rows = Math.max(0, Math.min((first + count) * plane[3], plane[2]) - top);
        var length = rows * plane[1];
        this.bytes.set(source.subarray(at, at + length), plane[0] + top * plane[1]);
        at += length;
      }
    }
  };

  function number(value) {
    if (typeof value === "number") {
      return value;
    }
    if (value && typeof value === "object") {
      return number(value.exact !== undefined ? value.exact
                    : value.max !== undefined ? value.max : value.ideal);
    }
    return 0;
  }

  // Draws I420 frames into a canvas where the engine has no track generator.
  function canvasTrack() {
    var canvas = document.createElement("canvas");
    var context = canvas.getContext("2d");
    var stream = canvas.captureStream();
    var track = stream.getVideoTracks()[0];
    return {
      track: track,
      write: function (bytes, width, height) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        var image = context.createImageData(width, height);
        var out = image.data;
        var chromaWidth = (width + 1) >> 1;
        var uBase = width * height;
        var vBase = uBase + chromaWidth * ((height + 1) >> 1);
        for (var y = 0; y < height; y++) {
          for (var x = 0; x < width; x++) {
            var c = (y >> 1) * chromaWidth + (x >> 1);
            var luma = 1.164 * (bytes[y * width + x] - 16);
            var u = bytes[uBase + c] - 128;
            var v = bytes[vBase + c] - 128;
            var o = (y * width + x) * 4;
            out[o] = luma + 1.596 * v;
            out[o + 1] = luma - 0.392 * u - 0.813 * v;
            out[o + 2] = luma + 2.017 * u;
            out[o + 3] = 255;
          }
        }
        context.putImageData(image, 0, 0);
        return Promise.resolve();
      },
      close: function () {}
    };
  }

  function generatorTrack() {
    var generator = new MediaStreamTrackGenerator({kind: "video"});
    var writer = generator.writable.getWriter();
    var start = performance.now();
    return {
      track: generator,
      write: function (bytes, width, height) {
        var frame = new VideoFrame(bytes, {format: "I420", codedWidth: width,
                                           codedHeight: height,
                                           timestamp: Math.round((performance.now() - start) * 1000)});
        return writer.write(frame).finally(function () { frame.close(); });
      },
      close: function () { writer.close().catch(function () {}); }
    };
  }

  function share(constraints) {
    var video = (constraints && constraints.video) || {};
    var query = "?width=" + number(video.width) + "&height=" + number(video.height) +
                "&frameRate=" + number(video.frameRate);
    return ask("/start" + query, false).then(function (text) {
      var started = JSON.parse(text);
      var sink = (typeof MediaStreamTrackGenerator === "function" &&
                  typeof VideoFrame === "function") ? generatorTrack() : canvasTrack();
      var track = sink.track;
      // A screen's text must stay legible at a peer: an encoder short of bandwidth or CPU
      // lowers the rate, not the size, as it does for the engine's own screen tracks.
      track.contentHint = "detail";
      var settings = {width: started.width, height: started.height,
                      frameRate: started.frameRate, displaySurface: started.displaySurface};
      var ended = false;
      var ownGetSettings = track.getSettings.bind(track);
      var ownStop = track.stop.bind(track);
      track.getSettings = function () {
        return Object.assign(ownGetSettings(), settings);
      };
      Object.defineProperty(track, "label", {value: "screen:" + started.displaySurface});
      function finish(byDesktop) {
        if (ended) {
          return;
        }
        ended = true;
        // Stopped first: the generator's writable closing after that fires no "ended" of its
        // own, so the page sees one only where the desktop ended the share.
        ownStop();
        sink.close();
        if (byDesktop) {
          track.dispatchEvent(new Event("ended"));
        }
      }
      track.stop = function () {
        if (!ended) {
          ask("/stop?id=" + started.id, false).catch(function () {});
        }
        finish(false);
      };
      var seen = 0;
      var screen = new Screen();
      function next() {
        if (ended) {
          return;
        }
        ask("/frame?id=" + started.id + "&after=" + seen, true).then(function (buffer) {
          seen = new DataView(buffer, 0, HEADER).getUint32(0, true);
          screen.apply(buffer);
          settings.width = screen.width;
          settings.height = screen.height;
          if (ended) {
            return;
          }
          return sink.write(screen.bytes, screen.width, screen.height).then(next);
        }, function () { finish(true); }).catch(function () { finish(true); });
      }
      next();
      return new MediaStream([track]);
    }, function () { throw notAllowed(); });
  }

  var getDisplayMedia = function getDisplayMedia(constraints) {
    return share(constraints);
  };
  Object.defineProperty(navigator.mediaDevices, "getDisplayMedia",
                        {value: getDisplayMedia, writable: true, configurable: true});
})();
