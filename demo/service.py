#!/usr/bin/env python3
"""A small demo meeting service for the desktop shell, on Python's standard library only.

It plays the remote service on a loopback port: a meeting room page, the browser sign-in pages
and the one-time token redeem, so that the whole sign-in road can be seen and tested with no
account and no network. In the room, chat messages arrive now and then, and one that arrives
while the page is hidden becomes a desktop notification; "Share screen" shows the shared screen
next to the self-view.

    python3 demo/service.py [--port 8470]

Every request is logged on standard output, one line each, with tokens redacted.
"""

import argparse
import html
import http.cookies
import http.server
import re
import secrets
import socketserver
import sys
import json
import threading
import time
import urllib.parse

SESSION_COOKIE = "solvarinde_demo_session"
DEMO_USER = "demo"
TOKEN_PATTERN = re.compile(r"(token=)[^&#\s]*")
# The room's chat: each page is sent the next of these lines every `chat_seconds` (20 s).
CHAT_LINES = [
    ("Ada", "Are you joining the stand-up?"),
    ("Ben", "The slides are in the agenda now."),
    ("Cleo", "Knock knock: may I come in?"),
]


def redact(text):
    """Hides token values, so neither logs nor errors ever show one."""
    return TOKEN_PATTERN.sub(r"\1[redacted]", text)


class Page:
    """A response: status, headers and body."""

    def __init__(self, body, status=200, content_type="text/html; charset=utf-8", headers=()):
        self.status = status
        self.headers = [("Content-Type", content_type), *headers]
        self.body = body.encode() if isinstance(body, str) else body


class DemoService:
    """The demo service. Subclasses may add routes (see `extra_route`)."""

    def __init__(self, port=0, host="127.0.0.1", log=sys.stdout, chat_seconds=20):
        self.log = log
        self.chat_seconds = chat_seconds
        self.lock = threading.Lock()
        self.pending_tokens = set()  # issued, not yet redeemed
        self.sessions = set()
        self.rooms_served = []  # for each view of the room: whether it was signed in
        self.chat_sent = 0
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"
            server_version = "SolvarindeDemo/1"

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                page = service.respond(self, body)
                self.send_response(page.status)
                for name, value in page.headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(page.body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if self.command != "HEAD":
                    try:
                        self.wfile.write(page.body)
                    except (BrokenPipeError, ConnectionResetError):
                        return  # the page went away while its answer was waited for
                service.write_log(f"{self.command} {redact(self.path)} {page.status}")

            do_GET = do_POST = do_HEAD = _handle

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server((host, port), Handler)
        self.port = self.server.server_address[1]
        self.base = f"http://{host}:{self.port}"
        self.thread = None

    # --- running ---

    def start(self):
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def serve_forever(self):
        self.server.serve_forever()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def write_log(self, line):
        if self.log is not None:
            with self.lock:
                print(line, file=self.log, flush=True)

    # --- routing ---

    def extra_route(self, handler, path, query, body):
        """Hook for subclasses: a Page for their own routes, or None."""
        return None

    def respond(self, handler, body):
        path, _, query = handler.path.partition("?")
        params = urllib.parse.parse_qs(query, keep_blank_values=True)
        extra = self.extra_route(handler, path, query if "?" in handler.path else None, body)
        if extra is not None:
            return extra
        if path == "/" or path.startswith("/room/"):
            # One page for every room: the room is a single-page app that moves between rooms
            # with the history API, and a reload of any of its addresses comes back to it.
            return self.room(self.signed_in(handler))
        if path == "/auth/signin":
            return self.signin(params)
        if path == "/auth/desktop-bridge":
            return self.desktop_bridge()
        if path == "/api/auth/desktop-redeem":
            return self.redeem(params)
        if path == "/api/chat/next":
            return self.next_chat_message()
        if path == "/favicon.ico":
            return Page(b"", status=204, content_type="image/x-icon")
        return Page("<!doctype html><title>Not found</title><p>Not found.</p>", status=404)

    def signed_in(self, handler):
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(handler.headers.get("Cookie", ""))
        except http.cookies.CookieError:
            return False
        morsel = cookies.get(SESSION_COOKIE)
        with self.lock:
            return morsel is not None and morsel.value in self.sessions

    # --- the sign-in road ---

    def signin(self, params):
        """The page the user's browser opens: a "Continue" button towards the desktop bridge."""
        callback = params.get("callbackUrl", [""])[0]
        # Only our own desktop bridge may be the callback: no open redirect.
        if callback != f"{self.base}/auth/desktop-bridge":
            return Page(error_page("Unknown sign-in callback",
                                   "This sign-in link does not lead back to the desktop app."),
                        status=400)
        auto = params.get("auto", ["0"])[0] == "1"
        return Page(SIGNIN_PAGE.format(callback=html.escape(callback, quote=True),
                                       auto="true" if auto else "false"))

    def desktop_bridge(self):
        """Issues a one-time token and sends the browser to the desktop app's deep link."""
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.pending_tokens.add(token)
        link = f"solvarinde://auth/done?token={token}"
        return Page(BRIDGE_PAGE.format(link=html.escape(link, quote=True)), status=302,
                    headers=[("Location", link)])

    def redeem(self, params):
        """Accepts each one-time token once: sets the session cookie and goes to the room."""
        tokens = params.get("token", [])
        token = tokens[0] if tokens else ""
        with self.lock:
            valid = token in self.pending_tokens
            if valid:
                self.pending_tokens.discard(token)
                session = secrets.token_urlsafe(24)
                self.sessions.add(session)
        if not valid:
            return Page(error_page("Sign-in link expired",
                                   "This sign-in link is unknown or was already used. "
                                   "Start the sign-in again from the app."), status=400)
        cookie = f"{SESSION_COOKIE}={session}; Path=/; HttpOnly; SameSite=Lax; Max-Age=2592000"
        return Page(b"", status=303, headers=[("Location", "/"), ("Set-Cookie", cookie)])

    # --- the room ---

    def next_chat_message(self):
        """Held for a while, then answered with the next chat line, as a chat server pushes
        messages to a waiting page."""
        time.sleep(self.chat_seconds)
        with self.lock:
            author, text = CHAT_LINES[self.chat_sent % len(CHAT_LINES)]
            self.chat_sent += 1
        return Page(json.dumps({"author": author, "text": text}),
                    content_type="application/json")

    def room(self, signed_in):
        with self.lock:
            self.rooms_served.append(signed_in)
        banner = (f'<div class="banner" id="signed-in">Signed in as {DEMO_USER}</div>'
                  if signed_in else
                  '<div class="banner out" id="signed-out">Not signed in '
                  '<button id="signin">Sign in with your browser</button>'
                  '<span id="signin-result"></span></div>')
        return Page(ROOM_PAGE.replace("{banner}", banner))


def error_page(title, text):
    return (f"<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>{html.escape(title)}"
            f"</title><body style=\"font-family:sans-serif;background:#06070f;color:#e8ecff;"
            f"padding:3em\"><h1>{html.escape(title)}</h1><p>{html.escape(text)}</p>"
            f"<p><a style=\"color:#9bb4ff\" href=\"/\">Back to the meeting room</a></p></body></html>")


SIGNIN_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in to Solvarinde Meet</title>
<style>body{{font-family:sans-serif;background:#f4f5fb;color:#1a1f3a;display:grid;
place-items:center;height:100vh;margin:0}}.card{{background:#fff;padding:2em 3em;
border-radius:16px;box-shadow:0 8px 24px rgba(0,0,0,.1)}}a.button{{display:inline-block;
background:#5b8def;color:#fff;padding:.7em 1.4em;border-radius:8px;text-decoration:none}}</style>
</head><body><div class="card"><h1>Sign in</h1>
<p>Signed in here as <b>demo</b>. Continue to go back to the desktop app.</p>
<p><a class="button" id="continue" href="{callback}">Continue</a></p></div>
<script>if ({auto}) document.getElementById("continue").focus();</script></body></html>"""

BRIDGE_PAGE = """<!doctype html><html lang="en"><meta charset="utf-8">
<title>Back to the app</title><p>Opening the desktop app: <a href="{link}">continue</a>.</p>
</html>"""

ROOM_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Demo room · Solvarinde Meet</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body { margin: 0; font-family: system-ui, sans-serif; background: #06070f; color: #e8ecff; }
header { padding: 12px 20px; background: #0c0f1f; display: flex; gap: 16px; align-items: center; }
.banner { padding: 6px 12px; border-radius: 8px; background: #1f6f43; }
.banner.out { background: #3a2a55; }
main { display: grid; grid-template-columns: 2fr 1fr; gap: 16px; padding: 16px; }
video { width: 100%; background: #000; border-radius: 12px; aspect-ratio: 4 / 3; }
.videos { display: grid; grid-template-columns: 1fr 1fr; gap: 12px; }
button { background: #5b8def; color: #fff; border: 0; border-radius: 8px; padding: 6px 12px; }
.chat { background: #0c0f1f; border-radius: 12px; padding: 12px; }
.chat li { margin: 8px 0; } a { color: #9bb4ff; }
</style></head>
<body>
<header><b id="room-name">Demo room</b>{banner}<button id="join">Join test call</button>
<span id="call-state"></span><button id="share-screen">Share screen</button>
<span id="share-state"></span>
<nav>Rooms: <a href="/room/lobby" data-room="lobby">Lobby</a> ·
<a href="/room/design" data-room="design">Design review</a> ·
<a href="/room/standup" data-room="standup">Stand-up</a></nav></header>
<main>
  <section class="videos">
    <div><div>You</div><video id="self" autoplay muted playsinline></video></div>
    <div id="shared-view" hidden><div>Your shared screen</div>
      <video id="shared" autoplay muted playsinline></video></div>
    <div><div>Test call</div><video id="remote" autoplay muted playsinline></video></div>
    <p id="media-state"></p>
  </section>
  <section class="chat"><b>Chat</b>
    <p><button id="notify-soon">Notify me in 5 s</button> <span id="notify-state"></span></p>
    <ul id="chat-lines">
    <li>Ada: Welcome to the demo room!</li>
    <li>Ben: Agenda is here: <a id="external" target="_blank"
        href="https://example.org/agenda">example.org/agenda</a></li>
    <li>Cleo: Questions? <a id="mail" href="mailto:hello@example.org">hello@example.org</a></li>
  </ul></section>
</main>
<script>
"use strict";
var selfStream = null;
navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(function (stream) {
  selfStream = stream;
  document.getElementById("self").srcObject = stream;
  document.getElementById("media-state").textContent = "Camera and microphone are on.";
}).catch(function (error) {
  document.getElementById("media-state").textContent = "No camera or microphone: " + error;
});

document.getElementById("join").addEventListener("click", function () {
  var state = document.getElementById("call-state");
  if (!selfStream) { state.textContent = "No media to send."; return; }
  var a = new RTCPeerConnection(), b = new RTCPeerConnection();
  a.onicecandidate = function (e) { if (e.candidate) b.addIceCandidate(e.candidate); };
  b.onicecandidate = function (e) { if (e.candidate) a.addIceCandidate(e.candidate); };
  b.ontrack = function (e) { document.getElementById("remote").srcObject = e.streams[0]; };
  a.onconnectionstatechange = function () { state.textContent = "Call: " + a.connectionState; };
  selfStream.getTracks().forEach(function (track) { a.addTrack(track, selfStream); });
  a.createOffer().then(function (offer) { return a.setLocalDescription(offer); })
    .then(function () { return b.setRemoteDescription(a.localDescription); })
    .then(function () { return b.createAnswer(); })
    .then(function (answer) { return b.setLocalDescription(answer); })
    .then(function () { return a.setRemoteDescription(b.localDescription); })
    .catch(function (error) { state.textContent = "Call failed: " + error; });
});

// Screen sharing: the desktop app asks the user first, and the page shows what it shares next
// to the self-view until the user stops it here or the system ends it.
var sharedStream = null;
function stopSharing() {
  if (sharedStream) sharedStream.getTracks().forEach(function (track) { track.stop(); });
  sharedStream = null;
  document.getElementById("shared").srcObject = null;
  document.getElementById("shared-view").hidden = true;
  document.getElementById("share-screen").textContent = "Share screen";
}
document.getElementById("share-screen").addEventListener("click", function () {
  var state = document.getElementById("share-state");
  if (sharedStream) { stopSharing(); state.textContent = "Sharing stopped."; return; }
  navigator.mediaDevices.getDisplayMedia({ video: true }).then(function (stream) {
    sharedStream = stream;
    var track = stream.getVideoTracks()[0];
    var settings = track.getSettings();
    track.addEventListener("ended", function () {
      stopSharing();
      state.textContent = "Sharing ended.";
    });
    document.getElementById("shared").srcObject = stream;
    document.getElementById("shared-view").hidden = false;
    document.getElementById("share-screen").textContent = "Stop sharing";
    state.textContent = "Sharing " + settings.width + " \u00d7 " + settings.height + ".";
  }, function (error) {
    state.textContent = "Not shared: " + error.name + ".";
  });
});

// Rooms are views of this one document: moving between them changes the address with
// pushState, as meeting web apps do, and the back button comes back through them.
var ROOMS = { lobby: "Lobby", design: "Design review", standup: "Stand-up" };
function showRoom(id) {
  document.getElementById("room-name").textContent = ROOMS[id] || "Demo room";
  document.title = (ROOMS[id] || "Demo room") + " · Solvarinde Meet";
}
document.querySelectorAll("a[data-room]").forEach(function (link) {
  link.addEventListener("click", function (event) {
    event.preventDefault();
    var id = link.getAttribute("data-room");
    history.pushState({ room: id }, "", "/room/" + id);
    showRoom(id);
  });
});
window.addEventListener("popstate", function (event) {
  showRoom(event.state && event.state.room);
});
showRoom((location.pathname.match(/^\\/room\\/([a-z]+)/) || [])[1]);

// Desktop notifications: the desktop app grants them to this page without asking. A chat
// message that arrives while the page is hidden (the window is in the tray or in the
// background) becomes one; clicking it brings the window back.
function notify(title, body, tag) {
  var state = document.getElementById("notify-state");
  if (!("Notification" in window) || Notification.permission !== "granted") {
    state.textContent = "Notifications are off here (" +
      ("Notification" in window ? Notification.permission : "not offered") + ").";
    return;
  }
  var notification = new Notification(title, { body: body, tag: tag });
  notification.onclick = function () { state.textContent = "You clicked the notification."; };
}
document.getElementById("notify-soon").addEventListener("click", function () {
  document.getElementById("notify-state").textContent =
    "A notification comes in 5 s: hide the window to the tray to see it on the desktop.";
  setTimeout(function () {
    notify("Solvarinde Meet", "This is the notification you asked for.", "demo-test");
  }, 5000);
});
(function waitForChat() {
  fetch("/api/chat/next").then(function (response) {
    if (response.status !== 200) return null;
    return response.json();
  }).then(function (message) {
    if (!message) return;
    var line = document.createElement("li");
    line.textContent = message.author + ": " + message.text;
    document.getElementById("chat-lines").appendChild(line);
    if (document.hidden) notify(message.author, message.text, "chat");
  }, function () {}).then(function () { setTimeout(waitForChat, 1000); });
})();

var signin = document.getElementById("signin");
if (signin) {
  signin.addEventListener("click", function () {
    var result = document.getElementById("signin-result");
    if (!window.solvarindeDesktop) { result.textContent = "Open this page in the desktop app."; return; }
    var answer = window.solvarindeDesktop.invoke("open_oauth_signin");
    // The app moves on to its waiting view at once; the answer still arrives there.
    history.replaceState(history.state, "", location.pathname + "#waiting-for-browser");
    result.textContent = "Opening your browser…";
    answer.then(function () {
      result.textContent = "Continue in your browser.";
    }, function (error) { result.textContent = String(error); });
  });
}
</script>
</body></html>"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8470)
    parser.add_argument("--host", default="127.0.0.1")
    arguments = parser.parse_args()
    service = DemoService(port=arguments.port, host=arguments.host)
    print(f"demo meeting service on {service.base}/", flush=True)
    try:
        service.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        service.server.server_close()


if __name__ == "__main__":
    main()
