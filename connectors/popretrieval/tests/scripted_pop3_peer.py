#!/usr/bin/env python3
"""A scripted POP3 peer for the retrieval tests: what a real server will not
do on request. It listens on a loopback port of its own choosing (written to
--port-file), serves one connection after another until it is ended, and
appends every command it receives to --transcript ("<closed>" when a client
leaves without QUIT).

Scenarios:
  normal      USER/PASS or APOP, STAT, UIDL, RETR, DELE, QUIT
  uidl-err    UIDL is answered -ERR
  close-mid   the connection closes in the middle of the first message
  retr-err    RETR is answered -ERR
  endless     the reply to USER never holds a status
  split-stat  the reply to STAT comes in two pieces, cut inside the count
  stall       the first connection stops in the middle of the message and
              waits; later connections are served normally
  endless-message  RETR is answered +OK and message lines that never end
              (until the client leaves, or 256 MB)
  lying-count STAT claims 2**31 messages; RETR past the real ones is -ERR
  lying-size  RETR claims 10 octets and sends the whole message
  echo        PASS is refused with the password echoed in the reply
"""
import argparse
import fcntl
import hashlib
import os
import socket
import struct
import termios
import time


def unsent(conn):
    """Bytes of conn's send queue the peer has not acknowledged yet."""
    return struct.unpack("i", fcntl.ioctl(conn.fileno(), termios.TIOCOUTQ, b"\0\0\0\0"))[0]


def dot_stuffed(message):
    lines = message.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = [(b"." + line if line.startswith(b".") else line) + b"\r\n" for line in lines]
    return b"".join(out) + b".\r\n"


class Peer:
    def __init__(self, args):
        self.args = args
        self.messages = [open(path, "rb").read() for path in args.message]
        self.deleted = set()
        self.connections = 0
        self.transcript = open(args.transcript, "ab", buffering=0)

    def note(self, text):
        self.transcript.write(text + b"\n")

    def serve(self, conn):
        self.connections += 1
        scenario = self.args.scenario
        stamp = self.args.greeting_stamp.encode()
        conn.sendall(b"+OK scripted peer ready" + (b" " + stamp if stamp else b"") + b"\r\n")
        pending = b""
        marked = set()
        while True:
            while b"\r\n" not in pending:
                data = conn.recv(65536)
                if not data:
                    self.note(b"<closed>")
                    return
                pending += data
            line, pending = pending.split(b"\r\n", 1)
            self.note(line)
            verb = line.split(b" ")[0].upper()
            arg = line[len(verb) + 1:]
            live = [i for i in range(len(self.messages)) if i not in self.deleted]
            if verb == b"USER":
                if scenario == "endless":
                    conn.sendall(b"x" * 10000)
                    while conn.recv(65536):
                        pass
                    self.note(b"<closed>")
                    return
                conn.sendall(b"+OK\r\n")
            elif verb == b"PASS":
                ok = arg.decode() == self.args.password
                if scenario == "echo":
                    conn.sendall(b"-ERR no login with the password " + arg + b"\r\n")
                    continue
                conn.sendall(b"+OK logged in\r\n" if ok else b"-ERR bad password\r\n")
            elif verb == b"APOP":
                user, digest = arg.split(b" ", 1)
                expected = hashlib.md5(stamp + self.args.password.encode()).hexdigest().encode()
                conn.sendall(b"+OK\r\n" if digest == expected else b"-ERR digest\r\n")
            elif verb == b"STAT":
                size = sum(len(self.messages[i]) for i in live)
                reply = b"+OK %d %d\r\n" % (len(live), size)
                if scenario == "lying-count":
                    reply = b"+OK 2147483648 10\r\n"
                if scenario == "split-stat":
                    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    conn.sendall(reply[:5])
                    # The first piece reaches the client before the rest:
                    # nothing of it is left unacknowledged in our queue.
                    deadline = time.monotonic() + 10
                    while unsent(conn) and time.monotonic() < deadline:
                        time.sleep(0.001)
                    reply = reply[5:]
                conn.sendall(reply)
            elif verb == b"UIDL":
                if scenario == "uidl-err":
                    conn.sendall(b"-ERR no unique ids here\r\n")
                else:
                    n = int(arg)
                    conn.sendall(b"+OK %d uid-%d\r\n" % (n, live[n - 1]))
            elif verb == b"RETR":
                n = int(arg)
                if scenario == "endless-message":
                    conn.sendall(b"+OK 10 octets\r\nSubject: endless\r\n\r\n")
                    line = b"x" * 998 + b"\r\n"
                    for _ in range(256 * 1024):
                        conn.sendall(line)
                    self.note(b"<endless message ended>")
                    return
                if n > len(live):
                    conn.sendall(b"-ERR no such message\r\n")
                    continue
                if scenario == "retr-err":
                    conn.sendall(b"-ERR no such message\r\n")
                    continue
                body = dot_stuffed(self.messages[live[n - 1]])
                claimed = 10 if scenario == "lying-size" else len(self.messages[live[n - 1]])
                reply = b"+OK %d octets\r\n" % claimed + body
                if scenario == "close-mid":
                    conn.sendall(reply[: len(reply) // 2])
                    conn.shutdown(socket.SHUT_RDWR)
                    self.note(b"<closed by peer>")
                    return
                if scenario == "stall" and self.connections == 1:
                    conn.sendall(reply[: len(reply) // 2])
                    self.note(b"<stalled>")
                    while conn.recv(65536):
                        pass
                    self.note(b"<closed>")
                    return
                conn.sendall(reply)
            elif verb == b"DELE":
                marked.add(live[int(arg) - 1])
                conn.sendall(b"+OK\r\n")
            elif verb == b"QUIT":
                self.deleted |= marked
                conn.sendall(b"+OK bye\r\n")
                return
            else:
                conn.sendall(b"-ERR unknown\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--transcript", required=True)
    parser.add_argument("--scenario", default="normal")
    parser.add_argument("--password", default="")
    parser.add_argument("--greeting-stamp", default="")
    parser.add_argument("--message", action="append", default=[])
    args = parser.parse_args()
    peer = Peer(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    temporary = args.port_file + ".tmp"
    with open(temporary, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.rename(temporary, args.port_file)
    while True:
        conn, _ = listener.accept()
        try:
            peer.serve(conn)
        except (ConnectionError, OSError):
            peer.note(b"<closed>")
        finally:
            conn.close()


if __name__ == "__main__":
    main()
