#!/usr/bin/env python3
"""Answers follow the document that asked, in the build that grants the service's pages the
sign-in: a single-page app that changes its address while a call is pending still gets the
answer, and the answer of a call made before a real navigation reaches no later document.

Events are not tried here: the service's pages hold no grant to listen for them."""

import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from document_authority import Gate, blocking_opener, signin_exits  # noqa: E402
from harness import REPORT_JS, SERVICE_BASE, EndToEndTest, wait_until  # noqa: E402

# Starts the sign-in, changes its own address once the test says the opener runs, and reports
# where it is and what the call answered.
HISTORY_PAGE = """<!doctype html><title>single-page app</title><script>
%(report)s
var documentId = Math.random().toString(36).slice(2);
function where() { return {href: location.href, id: documentId, history: history.length}; }
report("loaded", where());
var call = window.solvarindeDesktop.invoke("open_oauth_signin").then(
  function (value) { return {resolved: value === undefined ? "undefined" : value}; },
  function (error) { return {rejected: String(error)}; });
fetch("/gate").then(function () {
  %(change)s;
  // A refused call sent after the change, through the same channel: once it is answered, the
  // program has seen the change.
  return window.solvarindeDesktop.invoke("app/name").catch(String);
}).then(function (refusal) {
  report("changed", {where: where(), refusal: refusal});
  return call;
}).then(function (outcome) { report("answer", {outcome: outcome, where: where()}); });
</script>"""

HISTORY_CASES = [
    ("pushState", 'history.pushState({step: 1}, "", "/room/7?view=grid")',
     SERVICE_BASE + "/room/7?view=grid", 2),
    ("replaceState", 'history.replaceState({step: 1}, "", "/room/8")', SERVICE_BASE + "/room/8", 1),
    ("a fragment", 'location.hash = "#chat"', SERVICE_BASE + "/#chat", 2),
]

APP_NAME_REFUSAL = "Command app/name not allowed by ACL"

# Watches what the page side sends: the ids of the sign-in calls it makes.
SENT_JS = """
var transport = qt.webChannelTransport;
var sent = [];
var send = transport.send;
transport.send = function (data) {
  sent.push(data);
  return send.apply(transport, arguments);
};
"""

# The first document: starts the sign-in, says which call it sent, and leaves for /next when the
# test says the opener runs.
FIRST_PAGE = """<!doctype html><title>first document</title><script>
%(report)s
%(sent)s
window.solvarindeDesktop.invoke("open_oauth_signin");
fetch("/gate/leave").then(function () {
  report("first-sent", sent);
}).then(function () { location.href = "/next"; });
</script>"""

# The next document: records every raw message the channel delivers from the time its script
# runs (the bridge has set up the handler it wraps before page scripts run; the first document's
# answer could only come later, once the test releases the opener). A refused call shows that its
# channel is connected; its own sign-in call follows when the test says so.
NEXT_PAGE = """<!doctype html><title>next document</title><script>
%(report)s
%(sent)s
var received = [];
var deliver = transport.onmessage;
transport.onmessage = function (message) {
  received.push(message.data);
  return deliver.apply(this, arguments);
};
function all(outcome) { outcome.received = received; outcome.sent = sent; return outcome; }
window.solvarindeDesktop.invoke("app/name").catch(String).then(function (refusal) {
  report("next-ready", refusal);
  return fetch("/gate/call");
}).then(function () {
  return window.solvarindeDesktop.invoke("open_oauth_signin");
}).then(function (value) { report("next-call", all({resolved: value})); },
        function (error) { report("next-call", all({rejected: String(error)})); });
</script>"""


def parsed(message):
    return json.loads(message) if isinstance(message, str) else message


def signin_call_ids(sent):
    """The call ids of the sign-in calls among messages the page side sent."""
    return [m["args"][0] for m in map(parsed, sent)
            if isinstance(m.get("args"), list) and len(m["args"]) == 3
            and m["args"][1] == "open_oauth_signin"]


class HistoryAnswersTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.releases = []

    def tearDown(self):
        # Openers still waiting end on their own.
        for released in self.releases:
            released.touch()
        super().tearDown()

    def held_opener(self, tag=""):
        env, started, released = blocking_opener(self.home, tag)
        self.releases.append(released)
        return env, started, released

    def gate(self, path):
        gate = Gate()
        self.addCleanup(gate.open)
        self.service.set_route(path, gate)
        return gate

    def test_an_address_change_keeps_the_pending_answer(self):
        for number, (name, change, address, history_length) in enumerate(HISTORY_CASES):
            with self.subTest(name):
                self.service.reset()
                self.service.set_page("/", HISTORY_PAGE % {"report": REPORT_JS, "change": change})
                gate = self.gate("/gate")
                env, started, released = self.held_opener(f"-{number}")
                exits = signin_exits(self.home)
                program, window = self.start_and_wait(extra_env=env)
                try:
                    loaded = json.loads(self.service.wait_report("loaded"))
                    wait_until(started.exists, message="the opener to start")
                    gate.open()

                    changed = json.loads(self.service.wait_report("changed"))
                    self.assertEqual(changed, {"where": {"href": address, "id": loaded["id"],
                                                         "history": history_length},
                                               "refusal": APP_NAME_REFUSAL})
                    released.touch()
                    answer = json.loads(self.service.wait_report("answer", timeout=30))
                    self.assertEqual(answer, {"outcome": {"resolved": None},
                                              "where": changed["where"]})
                    self.assertEqual(signin_exits(self.home), exits + 1)
                    self.assertEqual(len(self.service.reports("loaded")), 1,
                                     "the page stayed one document")
                finally:
                    # The next case starts a first instance again.
                    program.stop()

    def test_an_answer_reaches_no_document_after_a_navigation(self):
        self.service.set_page("/", FIRST_PAGE % {"report": REPORT_JS, "sent": SENT_JS})
        self.service.set_page("/next", NEXT_PAGE % {"report": REPORT_JS, "sent": SENT_JS})
        leave = self.gate("/gate/leave")
        call = self.gate("/gate/call")
        env, started, released = self.held_opener()
        program, window = self.start_and_wait(extra_env=env)
        wait_until(started.exists, message="the opener to start")
        leave.open()

        first_ids = signin_call_ids(json.loads(self.service.wait_report("first-sent")))
        self.assertEqual(len(first_ids), 1)
        self.assertEqual(self.service.wait_report("next-ready"), APP_NAME_REFUSAL)
        released.touch()
        # The worker logs the opener's end before it answers.
        wait_until(lambda: signin_exits(self.home) == 1, message="the first call's end")
        call.open()

        outcome = json.loads(self.service.wait_report("next-call", timeout=30))
        self.assertEqual(outcome["resolved"], None, outcome)
        own_ids = signin_call_ids(outcome["sent"])
        self.assertEqual(len(own_ids), 1)
        received = [parsed(m) for m in outcome["received"]]
        # An answer comes in its call's reply ([ok, value]) when the command answered at once, as
        # the refusal does, else in an "answered" signal ([id, ok, value]) as the sign-in's does.
        replied = [m["data"] for m in received
                   if m.get("type") == 10 and isinstance(m.get("data"), list) and m["data"]]
        signalled = [m["args"] for m in received if m.get("type") == 1]
        # The refused call's and the sign-in's answers, nothing else: the first document's
        # answer was dropped before it reached this one.
        self.assertEqual(replied, [[False, APP_NAME_REFUSAL]], received)
        self.assertEqual(signalled, [[own_ids[0], True, "null"]], received)
        self.assertNotIn(first_ids[0], json.dumps(received))
        self.assertEqual(signin_exits(self.home), 2)
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
