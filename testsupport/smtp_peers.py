#!/usr/bin/env python3
"""SMTP peers of the mail-sending tests, on 127.0.0.1 and a port the
kernel picks (written to PORTFILE once the peer listens).

  smtp_peers.py PORTFILE OUTDIR store      aiosmtpd; each message stored as
                                           msg-N.eml with msg-N.json (envelope,
                                           HELO name, login, MIME structure)
  smtp_peers.py PORTFILE OUTDIR MODE       a scripted peer (MODES below)
  smtp_peers.py PORTFILE OUTDIR '{JSON}'   a scripted peer whose replies are
                                           the defaults changed by the object

Both write every line they receive to OUTDIR/transcript.txt and a line
"<closed>" when a connection ends. Recipients that begin with "refuse" are
refused with 550 by both.

A scripted reply is a text (its lines joined by CR LF), null for silence,
"CLOSE" (hang up unanswered), "RESET" (hang up with a reset) or a list of
pieces sent one by one with a pause between them. "RCPT:<prefix>" keys answer
the recipients whose address begins with the prefix. The scripted peer
stores the data of each message as msg-N.eml too; a DATA with no accepted
recipient is refused with 503 unless the object names a DATA reply.
"""
import asyncio
import base64
import email
import email.utils
import json
import os
import socket
import struct
import sys
import time

port_file, out_dir, mode = sys.argv[1], sys.argv[2], sys.argv[3]
transcript_path = os.path.join(out_dir, "transcript.txt")


def record(line):
    with open(transcript_path, "ab") as f:
        f.write(line.rstrip(b"\r\n") + b"\n")


def announce(port):
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, port_file)


def describe(raw):
    """The MIME structure as Python's email package reads it."""
    message = email.message_from_bytes(raw)
    parts = []
    defects = [type(d).__name__ for d in message.defects]
    for part in message.walk():
        defects += [type(d).__name__ for d in part.defects]
        entry = {"type": part.get_content_type(), "filename": part.get_filename()}
        if not part.is_multipart():
            payload = part.get_payload(decode=True) or b""
            entry["payload"] = payload.decode("latin-1")
        parts.append(entry)
    addresses = {}
    for name in ("From", "To", "CC"):
        values = message.get_all(name) or []
        addresses[name] = [[n, a] for n, a in email.utils.getaddresses(values)]
    return {"multipart": message.is_multipart(), "defects": defects, "parts": parts,
            "headers": [[k, v] for k, v in message.items()], "addresses": addresses}


def run_store():
    from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

    class Handler:
        count = 0

        async def handle_RCPT(self, server, session, envelope, address, options):
            if address.lower().startswith("refuse"):
                return "550 No such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            Handler.count += 1
            base = os.path.join(out_dir, "msg-%d" % Handler.count)
            raw = envelope.original_content
            with open(base + ".eml.tmp", "wb") as f:
                f.write(raw)
            login = None
            if session.auth_data is not None:
                login = [session.auth_data.login.decode(), session.auth_data.password.decode()]
            info = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                    "helo": session.host_name, "login": login, "mime": describe(raw)}
            with open(base + ".json.tmp", "w") as f:
                json.dump(info, f)
            os.rename(base + ".eml.tmp", base + ".eml")
            os.rename(base + ".json.tmp", base + ".json")
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.password == b"Secret-Pass"
        return AuthResult(success=ok, auth_data=auth_data)

    class RecordingReader:
        def __init__(self, reader):
            self._reader = reader

        async def readuntil(self, *args, **kwargs):
            line = await self._reader.readuntil(*args, **kwargs)
            record(line)
            return line

        async def readline(self):
            line = await self._reader.readline()
            record(line)
            return line

        def __getattr__(self, name):
            return getattr(self._reader, name)

    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            super().connection_made(transport)
            if not isinstance(self._reader, RecordingReader):
                self._reader = RecordingReader(self._reader)

        def connection_lost(self, error):
            record(b"<closed>")
            super().connection_lost(error)

        async def smtp_HELO(self, hostname):
            await super().smtp_HELO(hostname)
            # AUTH after HELO, for the client that never says EHLO.
            self.session.extended_smtp = True

    async def main():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            lambda: RecordingSMTP(Handler(), auth_require_tls=False, authenticator=authenticator,
                                  hostname="peer.test"),
            host="127.0.0.1", port=0)
        announce(server.sockets[0].getsockname()[1])
        await server.serve_forever()

    asyncio.run(main())


# Scripted replies; None is silence, CLOSE ends the connection unanswered.
DEFAULT = {"greeting": "220 peer.test ready", "HELO": "250 peer.test", "AUTH": "334 UGFzc3dvcmQ6",
           "PASSWORD": "235 Authenticated", "MAIL": "250 OK", "RCPT": "250 OK", "DATA": "354 Go ahead",
           "END": "250 Queued", "QUIT": "221 Bye"}
MODES = {
    "scripted": {},
    "greet421": {"greeting": "421 peer.test busy"},
    "silent": {"greeting": None},
    "auth-refused": {"AUTH": "504 Unrecognized authentication type"},
    "mail-refused": {"MAIL": "501 Bad sender address"},
    "no354": {"DATA": "451 Try again later"},
    "data-refused": {"END": "554 Message refused"},
    "no-end-reply": {"END": "CLOSE"},
    "multiline": {"HELO": "250-peer.test\r\n250-SIZE 1000\r\n250 HELP", "MAIL": "250-first\r\n250 OK"},
}


class Hangup(Exception):
    pass


def run_scripted(replies):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    announce(listener.getsockname()[1])
    count = [0]
    while True:
        conn, _ = listener.accept()
        serve(conn, replies, count)


def store(count, data):
    count[0] += 1
    base = os.path.join(out_dir, "msg-%d" % count[0])
    with open(base + ".eml.tmp", "wb") as f:
        f.write(data)
    with open(base + ".json.tmp", "w") as f:
        json.dump({"mime": describe(data)}, f)
    os.rename(base + ".eml.tmp", base + ".eml")
    os.rename(base + ".json.tmp", base + ".json")


def serve(conn, replies, count):
    reader = conn.makefile("rb")

    def reply(text):
        if text is None:
            return
        if text == "CLOSE":
            raise Hangup()
        if text == "RESET":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            raise Hangup()
        if isinstance(text, list):
            for piece in text[:-1]:
                conn.sendall(piece.encode())
                time.sleep(0.05)
            conn.sendall(text[-1].encode() + b"\r\n")
            return
        conn.sendall(text.encode() + b"\r\n")

    def rcpt_reply(line):
        address = line.split(b"<", 1)[-1].split(b">", 1)[0].decode("latin-1").lower()
        for key, value in replies.items():
            if key.startswith("RCPT:") and address.startswith(key[5:].lower()):
                return value
        if address.startswith("refuse"):
            return "550 No such user here"
        return replies["RCPT"]

    in_data = False
    awaiting_password = False
    accepted = 0
    data = b""
    try:
        reply(replies["greeting"])
        for line in reader:
            record(line)
            if in_data:
                if line == b".\r\n":
                    in_data = False
                    store(count, data)
                    data = b""
                    reply(replies["END"])
                else:
                    data += line[1:] if line.startswith(b".") else line
                continue
            if awaiting_password:
                awaiting_password = False
                reply(replies["PASSWORD"])
                continue
            verb = line.split(b" ")[0].split(b":")[0].strip().upper().decode("latin-1")
            if verb == "RCPT":
                answer = rcpt_reply(line)
                first = "".join(answer) if isinstance(answer, list) else (answer or "")
                if first.startswith("25"):
                    accepted += 1
                reply(answer)
            elif verb == "DATA" and accepted == 0 and "DATA" not in overrides:
                reply("503 5.5.1 No valid recipients")
            elif verb in ("HELO", "AUTH", "MAIL", "DATA", "QUIT"):
                reply(replies[verb])
                answer = replies[verb]
                first = "".join(answer) if isinstance(answer, list) else (answer or "")
                if verb == "AUTH" and first.startswith("334"):
                    awaiting_password = True
                # A DATA left unanswered still takes the text that follows.
                if verb == "DATA" and (answer is None or first.startswith("354")):
                    in_data = True
                if verb == "QUIT":
                    break
            else:
                reply("500 Unknown command")
    except (OSError, Hangup):
        pass
    record(b"<closed>")
    reader.close()
    conn.close()


if mode == "store":
    run_store()
else:
    overrides = json.loads(mode) if mode.startswith("{") else MODES[mode]
    replies = dict(DEFAULT)
    replies.update(overrides)
    run_scripted(replies)
