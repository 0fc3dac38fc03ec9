#!/usr/bin/python3
"""A local SMTP server for the mail tests: records every message it receives.

Prints its port on the first line of standard output once it listens. For each message it
writes N.eml (the bytes as received) and N.json (envelope and the message as Python's
email parser reads it) into the output folder; every AUTH attempt is appended to auth.log
with "tls" or "clear". With --cert and --key it speaks TLS: STARTTLS (AUTH only after it)
or, with --implicit, TLS from the first byte as on port 465.
"""
import argparse
import asyncio
import base64
import ctypes
import json
import logging
import os
import signal
import ssl
import sys
import warnings
from email import message_from_bytes, policy

from aiosmtpd.smtp import SMTP, AuthResult


def die_with_parent():
    try:
        ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def part_summary(part):
    payload = part.get_payload(decode=True) or b""
    return {
        "content_type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "description": part.get("Content-Description"),
        "transfer_encoding": part.get("Content-Transfer-Encoding"),
        "payload_b64": base64.b64encode(payload).decode("ascii"),
        "defects": [type(d).__name__ for d in part.defects],
    }


def summary(envelope, session, raw, tls):
    message = message_from_bytes(raw, policy=policy.default)
    parts = list(message.iter_parts()) if message.is_multipart() else []
    return {
        "tls": tls,
        "mail_from": envelope.mail_from,
        "rcpt_tos": envelope.rcpt_tos,
        "authenticated": bool(session.authenticated),
        "raw_headers": [[name, str(value)] for name, value in message.raw_items()],
        "subject": str(message.get("Subject", "")),
        "content_type": message.get_content_type(),
        "defects": [type(d).__name__ for d in message.defects],
        "parts": [part_summary(p) for p in parts],
    }


def over_tls(server, implicit):
    return implicit or server._tls_protocol is not None


class Recorder:
    def __init__(self, out, refused, implicit):
        self.out = out
        self.refused = set(refused)
        self.implicit = implicit
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        with open(base + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(summary(envelope, session, raw, over_tls(server, self.implicit)), f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


class Authenticator:
    def __init__(self, out, account, implicit):
        self.out = out
        self.user, _, self.password = account.partition(":")
        self.implicit = implicit

    def __call__(self, server, session, envelope, mechanism, auth_data):
        channel = "tls" if over_tls(server, self.implicit) else "clear"
        with open(os.path.join(self.out, "auth.log"), "a", encoding="utf-8") as f:
            f.write(mechanism + " " + channel + "\n")
        login = getattr(auth_data, "login", b"") or b""
        password = getattr(auth_data, "password", b"") or b""
        ok = login.decode() == self.user and password.decode() == self.password
        return AuthResult(success=ok)


def tls_context(args):
    if not args.cert:
        return None
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    return context


async def serve(args):
    implicit = bool(args.cert and args.implicit)
    recorder = Recorder(args.out, args.refuse, implicit)
    options = {"decode_data": False, "hostname": "recorder.test"}
    context = tls_context(args)
    if context and not implicit:
        options.update(tls_context=context)
    if args.auth:
        # Over STARTTLS the login is offered only once TLS is on.
        options.update(authenticator=Authenticator(args.out, args.auth, implicit),
                       auth_require_tls=bool(context and not implicit))
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(recorder, **options), "127.0.0.1", 0,
                                      ssl=context if implicit else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth", help="USER:PASSWORD; offers AUTH without STARTTLS")
    parser.add_argument("--refuse", action="append", default=[], help="a recipient to refuse")
    parser.add_argument("--cert", help="PEM certificate chain of the server")
    parser.add_argument("--key", help="PEM private key of the server")
    parser.add_argument("--implicit", action="store_true", help="TLS from the first byte")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    # A refused handshake is a case under test, not news for the test's output.
    for name in ("mail.log", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore", DeprecationWarning)
    die_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
