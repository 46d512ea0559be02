#!/usr/bin/env python3
"""The rendering path end to end, on both paths whatever the machine has: the one line that names
the path, what a meeting page needs on each (the fake camera and microphone shown, a WebGL effect
that falls back when WebGL is missing, the page drawn), the start page's look, the override's
error, and the option's way past a running instance."""

import json
import os
import struct
import subprocess

import harness
from harness import EndToEndTest
from test_start_page_look import StartPageLook

FAKE_DEVICES = "--use-fake-device-for-media-stream"
REDEEM = "/api/auth/desktop-redeem"
# The page's background, and where the page puts its camera's picture.
BACKGROUND = (0x22, 0x33, 0x44)
VIDEO_BOX = (40, 40, 480, 360)  # x, y, width, height

MEETING_PAGE = """<!doctype html><meta charset="utf-8"><title>rendering test</title>
<style>
  body { margin: 0; background: #223344; }
  #camera { position: fixed; left: 40px; top: 40px; width: 480px; height: 360px;
            object-fit: fill; background: #000; }
  #effect { position: fixed; left: 600px; top: 40px; width: 320px; height: 200px; }
</style>
<video id="camera" autoplay muted playsinline></video>
<canvas id="effect" width="320" height="200"></canvas>
<script>
%(report)s
function webgl(kind) {
  var context = document.createElement("canvas").getContext(kind);
  if (!context) return {available: false};
  var debug = context.getExtension("WEBGL_debug_renderer_info");
  return {available: true, renderer: context.getParameter(
      debug ? debug.UNMASKED_RENDERER_WEBGL : context.RENDERER)};
}
// A background effect the way a meeting page draws one: with WebGL where there is WebGL, else a
// plain gradient. Either way the page goes on.
function effect() {
  var canvas = document.getElementById("effect");
  var gl = canvas.getContext("webgl");
  if (gl) {
    gl.clearColor(0.2, 0.4, 0.8, 1.0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    return "webgl";
  }
  canvas.style.background = "radial-gradient(circle, #5b8def, #223344)";
  return "fallback";
}
function playing(video) {
  return new Promise(function (resolve) {
    (function check() {
      if (video.videoWidth > 0 && video.currentTime > 0.5) resolve(); else setTimeout(check, 50);
    })();
  });
}
async function media() {
  var stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
  var video = document.getElementById("camera");
  video.srcObject = stream;
  await playing(video);
  // The microphone delivers sound: the fake device's beeps reach an analyser.
  var audio = new AudioContext();
  var analyser = audio.createAnalyser();
  audio.createMediaStreamSource(stream).connect(analyser);
  var samples = new Uint8Array(analyser.fftSize);
  var heard = await new Promise(function (resolve) {
    var tries = 0;
    (function listen() {
      analyser.getByteTimeDomainData(samples);
      if (samples.some(function (s) { return Math.abs(s - 128) > 8; })) resolve(true);
      else if (++tries > 200) resolve(false);
      else setTimeout(listen, 25);
    })();
  });
  return {tracks: stream.getTracks().map(function (t) { return t.kind + ":" + t.readyState; })
                        .sort().join(","),
          width: video.videoWidth, heard: heard};
}
var findings = {webgl: webgl("webgl"), webgl2: webgl("webgl2"), effect: effect()};
media().then(function (result) { findings.media = result; },
             function (error) { findings.media = {error: error.name + ": " + error.message}; })
  .then(function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { report("findings", findings); });
    });
  });
</script>""" % {"report": harness.REPORT_JS}

LANDED_PAGE = """<!doctype html><title>Signed in</title><script>
%s
report("landed", location.search);
</script>""" % harness.REPORT_JS


def window_picture(desktop, window):
    """(width, height, rgb rows) of the window's contents, from xwd's ZPixmap dump."""
    dump = subprocess_output(desktop, "xwd", "-silent", "-id", str(window))
    fields = struct.unpack(">25I", dump[:100])
    header_size, pixmap_format, depth = fields[0], fields[2], fields[3]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line, colours = fields[11], fields[12], fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32 or depth != 24:
        raise AssertionError(f"unexpected xwd picture: format {pixmap_format}, depth {depth}, "
                             f"{bits_per_pixel} bits per pixel")
    data = dump[header_size + colours * 12:]
    order = "<" if byte_order == 0 else ">"

    def pixel(x, y):
        value, = struct.unpack_from(order + "I", data, y * bytes_per_line + x * 4)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF
    return width, height, pixel


def subprocess_output(desktop, *command):
    env = dict(os.environ, **desktop.env)
    return subprocess.run(command, env=env, capture_output=True, check=True).stdout


def rendering_lines(program):
    return [line for line in program.stderr().splitlines() if line.startswith("[rendering]")]


class RenderingPathsTest(EndToEndTest):
    # How each path is asked for; "auto" leaves it to the machine.
    PATHS = [
        ("gpu", (), {"SOLVARINDE_MEET_RENDERING": "gpu"}),
        ("software", ("--rendering=software",), {"SOLVARINDE_MEET_RENDERING": "gpu"}),
        ("auto", (), {"SOLVARINDE_MEET_RENDERING": None}),
    ]

    def test_a_meeting_page_works_on_each_path(self):
        for name, arguments, env in self.PATHS:
            with self.subTest(path=name):
                self.service.reset()
                self.service.set_page("/", MEETING_PAGE)
                program, window = self.start_and_wait(
                    *arguments, extra_env=dict(env, QTWEBENGINE_CHROMIUM_FLAGS=FAKE_DEVICES))
                findings = json.loads(self.service.wait_report("findings", timeout=60))

                lines = rendering_lines(program)
                self.assertEqual(len(lines), 1, program.stderr())
                path = lines[0].split()[1]
                self.assertIn(path, ("gpu", "software"))
                if name != "auto":
                    self.assertEqual(path, name, lines[0])
                print(f"\n  {lines[0]}\n  WebGL: {findings['webgl']}, WebGL 2: "
                      f"{findings['webgl2']}, effect: {findings['effect']}", flush=True)

                self.assertEqual(findings["media"], {
                    "tracks": "audio:live,video:live", "width": 640, "heard": True})
                # Without OpenGL the engine offers no WebGL; the effect falls back either way.
                if path == "software":
                    self.assertEqual(findings["webgl"], {"available": False})
                    self.assertEqual(findings["webgl2"], {"available": False})
                self.assertEqual(findings["effect"],
                                 "webgl" if findings["webgl"]["available"] else "fallback")

                # The window shows the page: its background, and the camera's moving picture
                # where the page put it.
                self.windows.activate(window)
                width, height, pixel = window_picture(self.desktop, window)
                self.assertGreaterEqual((width, height), (1000, 700))
                for x, y in ((20, 20), (980, 600)):
                    self.assertTrue(all(abs(a - b) <= 2 for a, b in zip(pixel(x, y), BACKGROUND)),
                                    f"({x}, {y}) is {pixel(x, y)}, not the page's background")
                left, top, box_width, box_height = VIDEO_BOX
                colours = {pixel(left + dx, top + dy) for dx in range(0, box_width, 8)
                           for dy in range(0, box_height, 8)}
                self.assertGreater(len(colours), 20, "the camera's picture is not drawn")
                program.stop()

    def test_an_unknown_override_ends_the_start_with_its_error(self):
        cases = [
            (("--rendering=fast",), {},
             'unknown rendering path "fast" in --rendering=fast: use auto, gpu or software'),
            ((), {"SOLVARINDE_MEET_RENDERING": "GPU"},
             'unknown rendering path "GPU" in SOLVARINDE_MEET_RENDERING=GPU'),
            (("--rendering",), {"SOLVARINDE_MEET_RENDERING": "gpu"},
             'unknown rendering path "" in --rendering='),
        ]
        for arguments, env, message in cases:
            with self.subTest(arguments=arguments, env=env):
                program, status = self.launch_later(*arguments, extra_env=env)
                self.assertEqual(status, 101)
                self.assertIn(message, program.stderr())
                # It ended before the application object, which the path's line precedes.
                self.assertEqual(rendering_lines(program), [])

    def test_the_option_does_not_stand_in_the_way_of_a_link(self):
        self.service.set_page(REDEEM, LANDED_PAGE)
        primary, _ = self.start_and_wait("--rendering=software")
        later, status = self.launch_later("--rendering=gpu", "--open-url",
                                          "solvarinde://auth/done?token=abc")
        self.assertEqual(status, 0)
        self.assertEqual(self.service.wait_for(REDEEM).query, "token=abc")
        self.assertEqual(self.service.wait_report("landed"), "?token=abc")
        self.assertEqual(later.stderr(), "")
        self.assertEqual(len(rendering_lines(primary)), 1)


class StartPageLookOnTheGpuPath(StartPageLook):
    rendering = "gpu"


class StartPageLookOnTheSoftwarePath(StartPageLook):
    rendering = "software"


# The imported class runs in its own module.
del StartPageLook

if __name__ == "__main__":
    harness.main()
