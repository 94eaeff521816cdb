#!/usr/bin/env python3
"""SMTP peers of the web-page mail tests, on 127.0.0.1 and a port the
kernel picks (written to PORTFILE once the peer listens).

  smtp_peers.py PORTFILE OUTDIR store      aiosmtpd; each message stored as
                                           msg-N.eml with msg-N.json (envelope,
                                           HELO name, login, MIME structure)
  smtp_peers.py PORTFILE OUTDIR MODE       a scripted peer (MODES below)

Both write every line they receive to OUTDIR/transcript.txt and a line
"<closed>" when a connection ends. Recipients that begin with "refuse" are
refused with 550 by both.
"""
import asyncio
import base64
import email
import json
import os
import socket
import sys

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
    return {"multipart": message.is_multipart(), "defects": defects, "parts": parts,
            "headers": [[k, v] for k, v in message.items()]}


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


def run_scripted(replies):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    announce(listener.getsockname()[1])
    while True:
        conn, _ = listener.accept()
        serve(conn, replies)


def serve(conn, replies):
    reader = conn.makefile("rb")

    def reply(text):
        if text is not None:
            conn.sendall(text.encode() + b"\r\n")

    reply(replies["greeting"])
    in_data = False
    awaiting_password = False
    try:
        for line in reader:
            record(line)
            if in_data:
                if line == b".\r\n":
                    in_data = False
                    if replies["END"] == "CLOSE":
                        break
                    reply(replies["END"])
                continue
            if awaiting_password:
                awaiting_password = False
                reply(replies["PASSWORD"])
                continue
            verb = line.split(b" ")[0].split(b":")[0].strip().upper().decode("latin-1")
            if verb == "RCPT" and b"<refuse" in line.lower():
                reply("550 No such user here")
            elif verb in ("HELO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"):
                reply(replies[verb])
                if verb == "AUTH" and (replies["AUTH"] or "").startswith("334"):
                    awaiting_password = True
                if verb == "DATA" and (replies["DATA"] or "").startswith("354"):
                    in_data = True
                if verb == "QUIT":
                    break
            else:
                reply("500 Unknown command")
    except OSError:
        pass
    record(b"<closed>")
    reader.close()
    conn.close()


if mode == "store":
    run_store()
else:
    replies = dict(DEFAULT)
    replies.update(MODES[mode])
    run_scripted(replies)
