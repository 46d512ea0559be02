"""A forward HTTP proxy on loopback that records what it is asked, as a company's proxy logs.

It forwards plain requests (an absolute address in the request line) and tunnels CONNECT, and
resolves the test's names itself, as squid does with its hosts_file: `names` maps each to an
address. Every answer it forwards carries "Via: 1.1 fake-proxy"."""

import http.client
import http.server
import select
import socket
import socketserver
import threading
import urllib.parse


class FakeProxy:
    def __init__(self, names):
        self.names = dict(names)
        self.requests = []  # (method, target) in order
        self.changed = threading.Condition()
        proxy = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def record(self):
                with proxy.changed:
                    proxy.requests.append((self.command, self.path))
                    proxy.changed.notify_all()

            def do_CONNECT(self):
                self.record()
                host, _, port = self.path.rpartition(":")
                try:
                    upstream = socket.create_connection((proxy.names.get(host, host), int(port)))
                except OSError:
                    self.send_error(502)
                    return
                self.send_response(200, "Connection established")
                self.end_headers()
                sockets = [self.connection, upstream]
                while True:
                    readable, _, _ = select.select(sockets, [], [], 30)
                    if not readable:
                        break
                    for source in readable:
                        data = source.recv(65536)
                        if not data:
                            upstream.close()
                            return
                        (upstream if source is self.connection else self.connection).sendall(data)

            def forward(self):
                self.record()
                target = urllib.parse.urlsplit(self.path)
                if target.scheme != "http" or not target.hostname:
                    self.send_error(400)
                    return
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                headers = {k: v for k, v in self.headers.items()
                           if k.lower() not in ("proxy-connection", "connection", "keep-alive")}
                headers["Via"] = "1.1 fake-proxy"
                path = target.path + (f"?{target.query}" if target.query else "")
                try:
                    upstream = http.client.HTTPConnection(
                        proxy.names.get(target.hostname, target.hostname), target.port or 80,
                        timeout=30)
                    upstream.request(self.command, path or "/", body=body, headers=headers)
                    answer = upstream.getresponse()
                    content = answer.read()
                except OSError:
                    self.send_error(502)
                    return
                self.send_response(answer.status, answer.reason)
                for name, value in answer.getheaders():
                    if name.lower() not in ("transfer-encoding", "connection", "content-length"):
                        self.send_header(name, value)
                self.send_header("Via", "1.1 fake-proxy")
                self.send_header("Content-Length", str(len(content)))
                self.end_headers()
                self.wfile.write(content)
                upstream.close()

            do_GET = do_POST = do_HEAD = forward

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def reset(self):
        with self.changed:
            self.requests.clear()

    def seen(self):
        with self.changed:
            return list(self.requests)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
