#!/usr/bin/env python3
"""The remote end of the mail-road tests: an SMTP server (aiosmtpd) on
127.0.0.1 at a port the kernel picks, written to PORTFILE once it listens.
Each message is kept as OUTDIR/msg-N.eml with OUTDIR/msg-N.json (envelope
sender and recipients), both renamed into place whole. Recipients whose
local part begins with "refuse" get 550, "later" 451.

  road_sink.py PORTFILE OUTDIR
"""
import asyncio
import json
import os
import socket
import sys

from aiosmtpd.smtp import SMTP

port_file, out_dir = sys.argv[1], sys.argv[2]


class Handler:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        local = address.split("@")[0].lower()
        if local.startswith("refuse"):
            return "550 5.1.1 No such user here"
        if local.startswith("later"):
            return "451 4.3.0 Try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        base = os.path.join(out_dir, "msg-%d" % Handler.count)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        os.rename(base + ".eml.tmp", base + ".eml")
        os.rename(base + ".json.tmp", base + ".json")
        return "250 Message accepted"


async def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, hostname="sink.remote.test"), sock=listener)
    tmp = port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(tmp, port_file)
    async with server:
        await server.serve_forever()


asyncio.run(main())
