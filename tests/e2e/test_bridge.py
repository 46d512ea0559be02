#!/usr/bin/env python3
"""The command bridge in the real web engine, as the service's pages meet it under the
compiled-in permission table: present in top-level documents, refusing every call of the
service's origin, and absent from frames of other origins."""

import json

import harness
from harness import SERVICE_PORT, EndToEndTest

# Frames of another origin: same fake service, reached under another host name.
OTHER_ORIGIN = f"http://localhost:{SERVICE_PORT}"

PAGE = """<!doctype html><title>bridge</title>
<body style="margin:0">
<a id="external" href="https://example.com/notes" target="_blank"
   style="display:block;width:400px;height:120px;font-size:40px">meeting notes</a>
<iframe id="frame" src="%(other)s/frame" style="width:300px;height:100px"></iframe>
<script>
%(report)s
function outcome(name, promise) {
  return promise.then(
    function (value) { report(name, {resolved: value === undefined ? "undefined" : value}); },
    function (error) { report(name, {rejected: error, type: typeof error}); });
}
var api = window.solvarindeDesktop;
try { window.__SOLVARINDE_DESKTOP__ = false; } catch (e) {}
report("globals", {flag: window.__SOLVARINDE_DESKTOP__, api: typeof api,
                   channel_library: typeof window.QWebChannel});
outcome("signin", api.invoke("open_oauth_signin", {url: "https://evil.example/"}));
outcome("app-name", api.app.name());
outcome("unknown-app-command", api.invoke("close_everything"));
outcome("print", window.print());
outcome("drag", api.invoke("window/start_dragging"));
outcome("inspector", api.webview.toggleInspector());
outcome("open", api.shell.open("https://example.com/x"));
outcome("deep-link", api.deepLink.current());
document.addEventListener("click", function (event) {
  var click = {prevented: event.defaultPrevented, href: location.href};
  // Reported once a later call is answered: the bridge has handled the link's open request.
  api.app.name().catch(function () {}).then(function () { report("click", click); });
});
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = document.getElementById("external").getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)});
</script>"""

FRAME = """<!doctype html><title>frame</title><script>
%(report)s
var parentReach = "blocked";
try { parentReach = typeof parent.solvarindeDesktop; } catch (e) {}
report("frame", {api: typeof window.solvarindeDesktop, flag: typeof window.__SOLVARINDE_DESKTOP__,
                 carrier: typeof window.__solvarindeNative, transport: typeof window.qt,
                 parent: parentReach, origin: location.origin});
</script>"""

# The page scripts' rules, tried in the page with synthetic events: which presses count as
# drag-region presses (default action cancelled) and which clicks the link interception takes.
RULES_PAGE = """<!doctype html><title>rules</title><body>
<div id="drag-self" data-solvarinde-drag-region>self <span id="drag-self-child">child</span></div>
<div id="drag-true" data-solvarinde-drag-region="true">true</div>
<div id="drag-deep" data-solvarinde-drag-region="deep">
  <span id="deep-span">span</span>
  <button id="deep-button">button</button>
  <button id="deep-button-marked" data-solvarinde-drag-region>marked button</button>
  <div id="deep-tabindex" tabindex="0">tabindex</div>
  <div id="deep-tabindex-minus" tabindex="-1">tabindex -1</div>
  <div id="deep-role" role="tab">role</div>
  <div id="deep-editable" contenteditable>editable</div>
  <div id="deep-not-editable" contenteditable="false">not editable</div>
  <div data-solvarinde-drag-region="false"><span id="blocked-span">blocked</span></div>
  <div data-solvarinde-drag-region="maybe"><span id="other-value-span">other value</span></div>
</div>
<div id="plain">plain</div>
<a id="https" href="https://example.com/" target="_blank">https</a>
<a id="http" href="http://example.com/" target="_blank">http</a>
<a id="upper" href="HTTPS://example.com/" target="_blank">upper-case scheme</a>
<a id="mail-query" href="mailto:?subject=hi" target="_blank">mail</a>
<a id="tel" href="tel:123" target="_blank">tel</a>
<a id="relative" href="/somewhere" target="_blank">relative</a>
<a id="ftp" href="ftp://example.com/" target="_blank">ftp</a>
<a id="script" href="javascript:void(0)" target="_blank">script</a>
<a id="no-href" target="_blank">no href</a>
<a id="no-target" href="https://example.com/">no target</a>
<a id="self-target" href="https://example.com/" target="_self">self</a>
<a href="https://example.com/" target="_blank"><img id="image" alt="image" width="10" height="10"></a>
<div id="stopper"><a id="stopped" href="https://example.com/" target="_blank">stopped</a></div>
<script>
%(report)s
function press(id, detail, button) {
  var event = new MouseEvent("mousedown", {button: button || 0, detail: detail || 1, bubbles: true,
                                           cancelable: true, composed: true});
  document.getElementById(id).dispatchEvent(event);
  return event.defaultPrevented;
}
var seen = null;
// Runs after the body's listener; keeps every test click from navigating.
document.addEventListener("click", function (event) {
  seen = event.defaultPrevented;
  event.preventDefault();
});
function click(target) {
  seen = null;
  target.dispatchEvent(new MouseEvent("click", {bubbles: true, cancelable: true, composed: true}));
  return seen;
}
document.getElementById("stopper").addEventListener("click", function (event) {
  event.stopPropagation();
  event.preventDefault();
  seen = "stopped before the body";
});
var outer = document.createElement("a");
outer.href = "https://example.com/";
outer.target = "_blank";
var inner = document.createElement("a");
inner.href = "ftp://example.com/";
inner.target = "_blank";
inner.id = "inner";
inner.textContent = "inner";
outer.appendChild(inner);
document.body.appendChild(outer);
// Links inside web components: a shadow root of each mode, and one inside another.
function shadowLink(mode, address) {
  var host = document.createElement("div");
  var root = host.attachShadow({mode: mode});
  root.innerHTML = '<a href="' + address + '" target="_blank"><span>in a shadow root</span></a>';
  document.body.appendChild(host);
  return {host: host, root: root, link: root.querySelector("span")};
}
var openShadow = shadowLink("open", "https://example.com/open");
var closedShadow = shadowLink("closed", "https://example.com/closed");
var ftpShadow = shadowLink("open", "ftp://example.com/");
var nested = shadowLink("open", "https://example.com/outer");
var innerHost = document.createElement("div");
innerHost.attachShadow({mode: "open"}).innerHTML =
    '<a href="https://example.com/inner" target="_blank"><b>nested</b></a>';
nested.root.appendChild(innerHost);

var drag = {};
["drag-self", "drag-self-child", "drag-true", "deep-span", "deep-button", "deep-button-marked",
 "deep-tabindex", "deep-tabindex-minus", "deep-role", "deep-editable", "deep-not-editable",
 "blocked-span", "other-value-span", "plain"].forEach(function (id) { drag[id] = press(id); });
drag["second click"] = press("drag-self", 2);
drag["right button"] = press("drag-self", 1, 2);
// The interception is set up once the document's content has loaded.
window.addEventListener("load", function () {
  var links = {};
  ["https", "http", "upper", "mail-query", "tel", "relative", "ftp", "script", "no-href",
   "no-target", "self-target", "image", "stopped", "inner"].forEach(function (id) {
    links[id] = click(document.getElementById(id));
  });
  links["open shadow root"] = click(openShadow.link);
  links["closed shadow root"] = click(closedShadow.link);
  links["ftp in a shadow root"] = click(ftpShadow.link);
  links["nested shadow roots"] = click(innerHost.shadowRoot.querySelector("b"));
  var replacement = document.createElement("body");
  replacement.innerHTML = '<a id="after" href="https://example.com/" target="_blank">after</a>';
  document.documentElement.replaceChild(replacement, document.body);
  links["after the body was replaced"] = click(document.getElementById("after"));
  var api = window.solvarindeDesktop;
  var rules = {drag: drag, links: links, path: {sep: api.path.sep, delimiter: api.path.delimiter}};
  // Reported once a later call is answered: the bridge has handled the links' open requests.
  api.app.name().catch(function () {}).then(function () { report("rules", rules); });
});
</script>"""

class BridgeTest(EndToEndTest):
    """Default build: the service's pages hold no grant."""

    def start_with_fakes(self):
        """Starts the program with a fake opener first on PATH and a fake browser for the
        system opener, each recording how it was called."""
        environment = self.home.link_environment()
        self.opener_record = self.home.path / "opener-called"
        self.browser_record = self.home.path / "browser-called"
        return self.start_and_wait(extra_env=environment)

    def test_service_page_is_refused_everything(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        program, window = self.start_with_fakes()

        globals_ = json.loads(self.service.wait_report("globals"))
        self.assertEqual(globals_, {"flag": True, "api": "object", "channel_library": "undefined"})

        def refused(command):
            return {"rejected": f"Command {command} not allowed by ACL", "type": "string"}

        expected = {
            "signin": refused("open_oauth_signin"),
            "app-name": refused("app/name"),
            "unknown-app-command": refused("close_everything"),
            "print": refused("webview/print"),
            "drag": refused("window/start_dragging"),
            "inspector": refused("webview/toggle_inspector"),
            "open": refused("shell/open"),
            "deep-link": refused("deep-link/current"),
        }
        for name, answer in expected.items():
            with self.subTest(call=name):
                self.assertEqual(json.loads(self.service.wait_report(name)), answer)

        # The refused sign-in left no trace and launched nothing.
        self.assertFalse((self.home.path / "solvar-oauth.log").exists())
        self.assertFalse((self.home.path / "Desktop" / "solvar-oauth-RAN.txt").exists())
        self.assertFalse(self.opener_record.exists())
        # A refusal writes nothing to standard error.
        self.assertNotIn("not allowed", program.stderr())

    def test_intercepted_link_on_a_service_page_opens_nothing(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        program, window = self.start_with_fakes()
        self.assertEqual(json.loads(self.service.wait_report("open"))["rejected"],
                         "Command shell/open not allowed by ACL")

        self.click_link(window)
        click = json.loads(self.service.wait_report("click"))
        # The interception cancelled the click; the refused open showed nothing.
        self.assertEqual(click, {"prevented": True, "href": f"{harness.SERVICE_BASE}/"})
        # The open command is refused for this origin (above): neither opener was started.
        self.assertFalse(self.browser_record.exists())
        self.assertFalse(self.opener_record.exists())
        self.windows.sync()
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(program.alive())

    def test_frame_of_another_origin_has_no_bridge(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        self.start_with_fakes()
        frame = json.loads(self.service.wait_report("frame"))
        self.assertEqual(frame, {"api": "undefined", "flag": "undefined", "carrier": "undefined",
                                 "transport": "undefined", "parent": "blocked",
                                 "origin": OTHER_ORIGIN})

    def test_page_script_rules(self):
        self.service.set_page("/", RULES_PAGE % {"report": harness.REPORT_JS})
        self.start_with_fakes()
        rules = json.loads(self.service.wait_report("rules"))
        self.assertEqual(rules["drag"], {
            "drag-self": True, "drag-self-child": False, "drag-true": True, "deep-span": True,
            "deep-button": False, "deep-button-marked": True, "deep-tabindex": False,
            "deep-tabindex-minus": True, "deep-role": False, "deep-editable": False,
            "deep-not-editable": True, "blocked-span": False, "other-value-span": True,
            "plain": False, "second click": False, "right button": False,
        })
        self.assertEqual(rules["links"], {
            "https": True, "http": True, "upper": True, "mail-query": True, "tel": True,
            "relative": True, "ftp": False, "script": False, "no-href": False,
            "no-target": False, "self-target": False, "image": True,
            "stopped": "stopped before the body", "inner": False,
            "after the body was replaced": False,
            # The event's path reaches into open shadow roots, not into closed ones.
            "open shadow root": True, "closed shadow root": False,
            "ftp in a shadow root": False, "nested shadow roots": True,
        })
        self.assertEqual(rules["path"], {"sep": "/", "delimiter": ":"})
        # Every intercepted link was refused: nothing was opened.
        self.assertFalse(self.browser_record.exists())
        self.assertFalse(self.opener_record.exists())


if __name__ == "__main__":
    harness.main()
