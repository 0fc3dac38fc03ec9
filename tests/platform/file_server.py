#!/usr/bin/python3
"""A local HTTP server for the download tests: each path names its answer.

/size/N      200, Content-Length N, N bytes
/nosize/N    200, no Content-Length, N bytes, then the connection closes
/short/N     200, Content-Length N, N/2 bytes, then the connection closes
/redirect    302 to /size/10 with a small body
/status/C    status C with an error page
/stall       200, Content-Length 1000, then silence
/endless     200, Content-Length 5 GiB, a block every 20 ms until the client leaves
/headers     200, the request's header lines as the body
Prints its port on the first line of standard output once it listens.
"""
import ctypes
import signal
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def die_with_parent():
    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def body(n):
    return bytes((i * 7 + 3) % 256 for i in range(n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def start(self, status, length=None, extra=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        kind, arg = parts[0], (parts[1] if len(parts) > 1 else "0")
        try:
            getattr(self, "answer_" + kind)(arg)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def answer_size(self, n):
        data = body(int(n))
        self.start(200, len(data))
        self.wfile.write(data)

    def answer_nosize(self, n):
        self.start(200)
        self.wfile.write(body(int(n)))

    def answer_short(self, n):
        self.start(200, int(n))
        self.wfile.write(body(int(n) // 2))

    def answer_redirect(self, _):
        page = b"<html>moved</html>"
        self.start(302, len(page), [("Location", "/size/10")])
        self.wfile.write(page)

    def answer_status(self, code):
        page = b"<html>error page</html>"
        self.start(int(code), len(page), [("Content-Type", "text/html")])
        self.wfile.write(page)

    def answer_stall(self, _):
        self.start(200, 1000)
        self.wfile.flush()
        time.sleep(60)

    def answer_endless(self, _):
        self.start(200, 5 * 1024 ** 3)
        block = body(4096)
        for _ in range(3000):
            self.wfile.write(block)
            self.wfile.flush()
            time.sleep(0.02)

    def answer_headers(self, _):
        data = str(self.headers).encode("utf-8")
        self.start(200, len(data))
        self.wfile.write(data)


def main():
    die_with_parent()
    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
