#!/usr/bin/python3
"""A local HTTP server for the REST tests: answers from a plan and records every request.

The plan (JSON) maps a path to a list of answers {"status", "body", "headers"}, used in
order (the last one repeats); other paths get 404. Each request is appended to
requests.jsonl in the output folder: method, path, headers (names in lower case), body.
Prints its port on the first line of standard output once it listens. With --cert and
--key it speaks HTTPS.
"""
import argparse
import ctypes
import json
import os
import signal
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer


def die_with_parent():
    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    plan = {}
    used = {}
    out = ""

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k.lower(), v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
        }
        with open(os.path.join(self.out, "requests.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self):
        answers = self.plan.get(self.path)
        if not answers:
            return {"status": 404, "body": '{"error":{"code":"NotFound","message":"no such route"}}'}
        index = self.used.get(self.path, 0)
        self.used[self.path] = index + 1
        return answers[min(index, len(answers) - 1)]

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        reply = self.answer()
        data = reply.get("body", "").encode("utf-8")
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_POST = handle_any
    do_GET = handle_any


class TlsServer(HTTPServer):
    """Handshakes per connection, so a client that refuses the certificate only ends its own."""

    def __init__(self, address, handler, context):
        self.context = context
        super().__init__(address, handler)

    def get_request(self):
        sock, address = self.socket.accept()
        sock.settimeout(10)
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        try:
            request.do_handshake()
        except (ssl.SSLError, OSError):
            return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--plan", required=True)
    parser.add_argument("--cert", help="PEM certificate chain of the server")
    parser.add_argument("--key", help="PEM private key of the server")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    die_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with open(args.plan, encoding="utf-8") as f:
        Handler.plan = json.load(f)
    Handler.out = args.out
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        server = TlsServer(("127.0.0.1", 0), Handler, context)
    else:
        server = HTTPServer(("127.0.0.1", 0), Handler)
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
