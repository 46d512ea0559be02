"""Shared parts of the tests of a page's authority: it comes from the document committed in the
main frame, not from the address a pending navigation already displays, and answers follow the
document that asked, not its address.

Used by test_document_authority.py (default build) and by granted/test_document_authority.py
and granted/test_history_answers.py (build with GRANT_SERVICE_ORIGIN)."""

import json
import os
import re
import stat
import threading
import time

from harness import REPORT_JS, SERVICE_PORT, wait_until  # puts the tree's root on the path
from demo.service import SESSION_COOKIE  # noqa: E402

# Another origin on the same fake service: reached under another host name.
OTHER_ORIGIN = f"http://localhost:{SERVICE_PORT}"
# The engine's own fake camera and microphone.
FAKE_DEVICES = {"QTWEBENGINE_CHROMIUM_FLAGS": "--use-fake-device-for-media-stream"}
SIGNIN_REFUSAL = "Command open_oauth_signin not allowed by ACL"
EXIT_LINE = re.compile(r"^\[\d+\] 'xdg-open' exit=", re.MULTILINE)
# How long a route handler waits at most, so that a failed test cannot hold the service forever.
HELD_AT_MOST = 120

# Each call gives its outcome as a line: "granted:<track kinds>", "resolved:<JSON>" or
# "refused:<error>".
CALLS_JS = """
function media() {
  return navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(function (stream) {
    var kinds = stream.getTracks().map(function (t) { return t.kind; }).sort().join(",");
    stream.getTracks().forEach(function (t) { t.stop(); });
    return "granted:" + kinds;
  }, function (error) { return "refused:" + error.name; });
}
function signin() {
  return window.solvarindeDesktop.invoke("open_oauth_signin").then(
    function (value) {
      return "resolved:" + JSON.stringify(value === undefined ? "undefined" : value);
    },
    function (error) { return "refused:" + error; });
}
var CALLS = {media: media, signin: signin};
"""


class Gate:
    """A route that holds every request until the test opens it; pages wait on it with fetch()."""

    def __init__(self):
        self.opened = threading.Event()

    def __call__(self, request):
        self.opened.wait(HELD_AT_MOST)
        return 204, [("Content-Type", "text/plain")], b""

    def open(self):
        self.opened.set()


def fake_opener(home, script):
    """Puts a sign-in opener (xdg-open) first on PATH; returns the environment that does."""
    bin_dir = home.path / "bin"
    bin_dir.mkdir(exist_ok=True)
    (home.path / "Desktop").mkdir(exist_ok=True)
    opener = bin_dir / "xdg-open"
    opener.write_text(script)
    opener.chmod(opener.stat().st_mode | stat.S_IXUSR)
    return {"PATH": f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}"}


def blocking_opener(home, tag=""):
    """A sign-in opener that says it started, then waits until the test releases it, as a
    browser does that asks something first. Returns (environment, started, released)."""
    started = home.path / f"opener-started{tag}"
    released = home.path / f"opener-released{tag}"
    env = fake_opener(home, f"""#!/bin/sh
: > '{started}'
while [ ! -e '{released}' ]; do sleep 0.05; done
exit 0
""")
    return env, started, released


def signin_exits(home):
    """How many times the sign-in opener ended, from the sign-in log."""
    log = home.path / "solvar-oauth.log"
    return len(EXIT_LINE.findall(log.read_text())) if log.exists() else 0


# --- authority while a redeem is pending --------------------------------------------------

# The service's first answer at "/": off to the other origin.
TO_OTHER = f"""<!doctype html><title>to the other site</title>
<script>location.href = "{OTHER_ORIGIN}/other";</script>"""

# The other origin's page: calls again and again, one call of each kind at a time, and reports
# each outcome with its number before the next call starts.
OTHER_PAGE = """<!doctype html><title>other site</title>%(held)s<script>
%(report)s
%(calls)s
function pause() { return new Promise(function (done) { setTimeout(done, 50); }); }
async function loop(kind) {
  for (var seq = 1; ; ++seq) {
    var outcome = await CALLS[kind]();
    await report("other-" + kind, {seq: seq, outcome: outcome});
    await pause();
  }
}
%(kinds)s.forEach(loop);
</script>"""

# The service page the redeem ends on.
SERVICE_PAGE = """<!doctype html><title>service</title><script>
%(report)s
%(calls)s
%(kinds)s.forEach(function (kind) {
  CALLS[kind]().then(function (outcome) { report("service-" + kind, outcome); });
});
</script>"""

# An image whose response never ends: the page that shows it stays loading, and the engine
# tells of no start of the next navigation.
HELD_IMAGE = '<img src="/held-image" alt="">'


class Held:
    """A route that never answers while the test runs: it waits until the test ends."""

    def __init__(self):
        self.ended = threading.Event()
        self.asked = threading.Event()

    def __call__(self, request):
        self.asked.set()
        self.ended.wait(HELD_AT_MOST)
        return 200, [("Content-Type", "image/png")], b""

    def end(self):
        self.ended.set()


REFUSED = {"media": "refused:NotAllowedError", "signin": "refused:" + SIGNIN_REFUSAL}
GRANTED = {"media": "granted:audio,video", "signin": "resolved:null"}
REDEEM_PATH = "/api/auth/desktop-redeem"
# How long the service holds the redeem, at least.
REDEEM_HELD = 5.0
FRESH_OUTCOMES = 3


class AuthorityDuringRedeem:
    """Mixed into an EndToEndTest. `kinds` names the calls the pages make: "media" for camera
    and microphone, "signin" for the browser sign-in command."""

    kinds = ("media",)
    # The other page stays loading the whole time: an image of it never arrives.
    held_loading = False

    def test_a_pending_redeem_gives_the_page_shown_no_authority(self):
        kinds = json.dumps(list(self.kinds))
        held = Held()
        self.addCleanup(held.end)
        self.service.set_route("/held-image", held)
        service_pages = []

        # The start page may ask for "/" twice before either answer commits (its second way
        # there cancels the first): every answer is the way to the other site until that site
        # was reached, and the service page afterwards.
        def root(request):
            if not self.service.received("/other"):
                return 200, [("Content-Type", "text/html; charset=utf-8")], TO_OTHER.encode()
            service_pages.append(request)
            html = SERVICE_PAGE % {"report": REPORT_JS, "calls": CALLS_JS, "kinds": kinds}
            return 200, [("Content-Type", "text/html; charset=utf-8")], html.encode()
        self.service.set_route("/", root)
        self.service.set_page("/other", OTHER_PAGE % {
            "report": REPORT_JS, "calls": CALLS_JS, "kinds": kinds,
            "held": HELD_IMAGE if self.held_loading else ""})

        arrived = []
        release = threading.Event()
        self.addCleanup(release.set)

        def redeem(request):
            arrived.append(time.monotonic())
            release.wait(HELD_AT_MOST)
            page = self.service.redeem(request.params)
            return page.status, page.headers, page.body
        self.service.set_route(REDEEM_PATH, redeem)

        env = dict(FAKE_DEVICES, **fake_opener(self.home, "#!/bin/sh\nexit 0\n"))

        program, window = self.start_and_wait(extra_env=env)
        # The other page runs its calls before the link arrives.
        for kind in self.kinds:
            self.assertEqual(json.loads(self.service.wait_report("other-" + kind))["outcome"],
                             REFUSED[kind])
        if self.held_loading:
            self.assertTrue(held.asked.wait(20), "the other page did not ask for its image")

        bridge = self.service.desktop_bridge()
        link = dict(bridge.headers)["Location"]
        self.assertTrue(link.startswith("solvarinde://auth/done?token="), link)
        _, status = self.launch_later("--open-url", link, extra_env=env)
        self.assertEqual(status, 0)
        self.service.wait_for(REDEEM_PATH, timeout=30)

        # A call starts only once the report of the one before it has reached the service: every
        # call numbered two past the last report seen before the redeem arrived was made while
        # the redeem was pending.
        def outcomes():
            found = {kind: [] for kind in self.kinds}
            after_redeem = False
            last_before = {kind: 0 for kind in self.kinds}
            for request in self.service.received(method=None):
                if request.path == REDEEM_PATH:
                    after_redeem = True
                    continue
                if request.path != "/report":
                    continue
                name = request.params.get("name", [""])[0]
                kind = name.removeprefix("other-")
                if kind == name or kind not in found:
                    continue
                value = json.loads(request.params["value"][0])
                found[kind].append(value)
                if not after_redeem:
                    last_before[kind] = max(last_before[kind], value["seq"])
            fresh = {kind: [v for v in found[kind] if v["seq"] >= last_before[kind] + 2]
                     for kind in self.kinds}
            return found, fresh

        def held_long_enough():
            _, fresh = outcomes()
            return (time.monotonic() - arrived[0] >= REDEEM_HELD
                    and all(len(fresh[kind]) >= FRESH_OUTCOMES for kind in self.kinds))
        wait_until(held_long_enough, timeout=60,
                   message=f"{FRESH_OUTCOMES} outcomes of each kind during the redeem")

        found, _ = outcomes()
        for kind in self.kinds:
            with self.subTest(f"{kind} on the other page while the redeem is pending"):
                self.assertEqual({v["outcome"] for v in found[kind]}, {REFUSED[kind]})
        self.assertEqual(signin_exits(self.home), 0, "the sign-in opener ran")
        self.assertEqual(service_pages, [])

        release.set()
        for kind in self.kinds:
            with self.subTest(f"{kind} on the service page the redeem ends on"):
                self.assertEqual(self.service.wait_report("service-" + kind, timeout=30),
                                 GRANTED[kind])
        # The service page came from the redeem's answer, with the session it set.
        self.assertEqual(len(service_pages), 1)
        self.assertIn(SESSION_COOKIE + "=", service_pages[0].headers.get("cookie", ""))
        self.assertEqual(signin_exits(self.home), 1 if "signin" in self.kinds else 0)
        self.assertTrue(program.alive())
