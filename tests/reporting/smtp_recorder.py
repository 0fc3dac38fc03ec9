#!/usr/bin/python3
"""A local SMTP server for the mail tests: records every message it receives.

Prints its port on the first line of standard output once it listens. For each message it
writes N.eml (the bytes as received) and N.json (envelope and the message as Python's
email parser reads it) into the output folder; every AUTH attempt is appended to auth.log.
"""
import argparse
import asyncio
import base64
import ctypes
import json
import os
import signal
import sys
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


def summary(envelope, session, raw):
    message = message_from_bytes(raw, policy=policy.default)
    parts = list(message.iter_parts()) if message.is_multipart() else []
    return {
        "mail_from": envelope.mail_from,
        "rcpt_tos": envelope.rcpt_tos,
        "authenticated": bool(session.authenticated),
        "raw_headers": [[name, str(value)] for name, value in message.raw_items()],
        "subject": str(message.get("Subject", "")),
        "content_type": message.get_content_type(),
        "defects": [type(d).__name__ for d in message.defects],
        "parts": [part_summary(p) for p in parts],
    }


class Recorder:
    def __init__(self, out, refused):
        self.out = out
        self.refused = set(refused)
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
            json.dump(summary(envelope, session, raw), f)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


class Authenticator:
    def __init__(self, out, account):
        self.out = out
        self.user, _, self.password = account.partition(":")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        with open(os.path.join(self.out, "auth.log"), "a", encoding="utf-8") as f:
            f.write(mechanism + "\n")
        login = getattr(auth_data, "login", b"") or b""
        password = getattr(auth_data, "password", b"") or b""
        ok = login.decode() == self.user and password.decode() == self.password
        return AuthResult(success=ok)


async def serve(args):
    recorder = Recorder(args.out, args.refuse)
    options = {"decode_data": False, "hostname": "recorder.test"}
    if args.auth:
        options.update(authenticator=Authenticator(args.out, args.auth), auth_require_tls=False)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(recorder, **options), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(args.lifetime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth", help="USER:PASSWORD; offers AUTH without STARTTLS")
    parser.add_argument("--refuse", action="append", default=[], help="a recipient to refuse")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    die_with_parent()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
