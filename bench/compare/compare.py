#!/usr/bin/env python3
"""Side-by-side benchmark of the suite's IMAP and POP3 services against a
reference server (Debian's dovecot packages), on loopback only.

run.sh installs the reference when missing and calls this script; it sets up
a private installation of each server in a work folder, fills both with the
same generated messages, runs the same clients against both and prints one
table. Each figure is one function registered with @figure; a later figure
(SELECT, FETCH, SEARCH, STORE, APPEND, delivery, retrieval) is one more.

Standard library only.
"""

import argparse
import base64
import multiprocessing
import os
import pwd
import random
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time

HOST = "127.0.0.1"
WAIT = 10.0  # seconds any one reply may take
BIG_USER = "postmaster"  # the reference's mailbox that holds the messages


STARTED = time.monotonic()


def log(text):
    print("[%5.0f s] %s" % (time.monotonic() - STARTED, text), file=sys.stderr, flush=True)


# ---------------------------------------------------------------- messages

WORDS = (
    "the quick brown fox jumps over lazy dog mail server folder message "
    "index listing session login client report quarter budget meeting "
    "schedule project release review draft attached please find below "
    "regards thanks update status network storage account invoice order "
    "shipping delivery customer support ticket issue resolved pending").split()


class Generator:
    """Messages of 1-50 KB from a seed: plain text, text+HTML alternatives,
    mixed with base64 attachments, nested parts and forwarded messages.
    Lines end in CRLF, as both servers serve them."""

    SHAPES = ("plain", "plain", "plain", "alternative", "mixed", "nested", "forward")

    def __init__(self, seed):
        self.rng = random.Random(seed)
        pool = random.Random(seed ^ 0x5A5A)
        lines = []
        for _ in range(20000):
            n = pool.randint(4, 14)
            line = " ".join(pool.choice(WORDS) for _ in range(n))
            if pool.random() < 0.03:
                line = "." + line  # lines a POP3 server must dot-stuff
            lines.append(line.capitalize())
        self.text = ("\r\n".join(lines) + "\r\n").encode()
        raw = bytes(pool.getrandbits(8) for _ in range(600000))
        self.b64 = base64.encodebytes(raw).replace(b"\n", b"\r\n")

    def _slice(self, pool, size):
        start = self.rng.randrange(0, len(pool) - size - 200)
        start = pool.index(b"\r\n", start) + 2
        end = pool.index(b"\r\n", start + max(size, 1)) + 2
        return pool[start:end]

    def _text(self, size):
        return self._slice(self.text, size)

    def _base64(self, size):
        return self._slice(self.b64, size)

    def message(self, n):
        rng = self.rng
        size = rng.randint(1024, 50 * 1024)
        shape = rng.choice(self.SHAPES)
        day = 1 + n % 28
        headers = (
            "Return-Path: <sender%d@example.test>\r\n"
            "Received: from client.example.test ([127.0.0.1]) by bench.test; "
            "Mon, %d Jan 2024 10:%02d:%02d +0000\r\n"
            "From: Sender %d <sender%d@example.test>\r\n"
            "To: Big Mailbox <big@bench.test>\r\n"
            "Subject: %s %d\r\n"
            "Date: Mon, %d Jan 2024 10:%02d:%02d +0000\r\n"
            "Message-ID: <%d.%x@bench.test>\r\n"
            "MIME-Version: 1.0\r\n" % (
                n % 97, day, n % 60, n % 59, n % 97, n % 97,
                " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6))).capitalize(), n,
                day, n % 60, n % 59, n, rng.getrandbits(32)))
        body_size = max(size - len(headers) - 200, 200)
        if shape == "plain":
            return (headers.encode() + b"Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                    + self._text(body_size))
        b = "=_zvbench_%d_%x" % (n, rng.getrandbits(32))
        if shape == "alternative":
            half = body_size // 2
            text = self._text(half)
            html = b"<html><body><p>" + self._text(half - 40).replace(b"\r\n", b"</p>\r\n<p>") + b"</p></body></html>\r\n"
            return (headers.encode()
                    + ('Content-Type: multipart/alternative; boundary="%s"\r\n\r\n' % b).encode()
                    + ("--%s\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % b).encode() + text
                    + ("--%s\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" % b).encode() + html
                    + ("--%s--\r\n" % b).encode())
        if shape == "mixed":
            text = self._text(min(2000, body_size // 4))
            attach = self._base64(body_size - len(text))
            return (headers.encode()
                    + ('Content-Type: multipart/mixed; boundary="%s"\r\n\r\n' % b).encode()
                    + b"This is a multi-part message in MIME format.\r\n\r\n"
                    + ("--%s\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % b).encode() + text
                    + ("--%s\r\nContent-Type: application/octet-stream; name=\"file%d.bin\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: attachment; filename=\"file%d.bin\"\r\n\r\n" % (b, n, n)).encode()
                    + attach + ("--%s--\r\n" % b).encode())
        if shape == "nested":
            inner = "=_zvbench_alt_%d" % n
            text = self._text(min(3000, body_size // 3))
            html = b"<html><body>\r\n" + self._text(min(3000, body_size // 3)) + b"</body></html>\r\n"
            attach = self._base64(max(body_size - len(text) - len(html), 100))
            return (headers.encode()
                    + ('Content-Type: multipart/mixed; boundary="%s"\r\n\r\n' % b).encode()
                    + ('--%s\r\nContent-Type: multipart/alternative; boundary="%s"\r\n\r\n' % (b, inner)).encode()
                    + ("--%s\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % inner).encode() + text
                    + ("--%s\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n" % inner).encode() + html
                    + ("--%s--\r\n\r\n" % inner).encode()
                    + ("--%s\r\nContent-Type: image/png; name=\"image%d.png\"\r\n"
                       "Content-Transfer-Encoding: base64\r\n"
                       "Content-Disposition: inline; filename=\"image%d.png\"\r\n\r\n" % (b, n, n)).encode()
                    + attach + ("--%s--\r\n" % b).encode())
        # forward: a message/rfc822 part carrying another message
        note = self._text(min(800, body_size // 5))
        inner_body = self._text(max(body_size - len(note) - 300, 100))
        return (headers.encode()
                + ('Content-Type: multipart/mixed; boundary="%s"\r\n\r\n' % b).encode()
                + ("--%s\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" % b).encode() + note
                + ("--%s\r\nContent-Type: message/rfc822\r\n\r\n" % b).encode()
                + ("From: Someone <someone@example.test>\r\nTo: sender%d@example.test\r\n"
                   "Subject: Original %d\r\nDate: Sun, 1 Jan 2024 09:00:00 +0000\r\n"
                   "Content-Type: text/plain; charset=us-ascii\r\n\r\n" % (n % 97, n)).encode()
                + inner_body + ("--%s--\r\n" % b).encode())

    def item_name(self):
        # As the store names new items: 32 upper-case hexadecimal digits.
        return "%032X.MAI" % self.rng.getrandbits(128)


def fill(args, ours_inbox, ref_curs):
    """Writes the messages once into our Inbox and hard-links each into the
    maildir of each reference instance (a copy when linking is not possible)."""
    gen = Generator(args.seed)
    total = 0
    started = time.monotonic()
    args.filled = []
    for n in range(args.messages):
        data = gen.message(n)
        name = gen.item_name()
        path = os.path.join(ours_inbox, name)
        args.filled.append(name)
        with open(path, "wb") as f:
            f.write(data)
        # Maildir name with the physical and the CRLF size, so that neither
        # has to be read to list the folder.
        ref_name = "%d.M%dP1.zvbench,S=%d,W=%d:2," % (1700000000 + n, n, len(data), len(data))
        for ref_cur in ref_curs:
            ref_path = os.path.join(ref_cur, ref_name)
            try:
                os.link(path, ref_path)
            except OSError:
                shutil.copyfile(path, ref_path)
        total += len(data)
        if n and n % 10000 == 0:
            log("  %d messages, %.0f MB, %.0f s" % (n, total / 1e6, time.monotonic() - started))
    return total


# ----------------------------------------------------------------- clients

# Every read of a client asks for at most this much, into a buffer of its
# own allocated once: a read costs the same per byte whether the client is
# behind the server or not (a fresh 256 kB object per read cost a lagging
# client three times the CPU of one that kept up).
READ_SIZE = 262144


class Conn:
    """A line client over one loopback socket."""

    def __init__(self, port):
        self.sock = socket.create_connection((HOST, port), timeout=WAIT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = bytearray()
        self.chunk = memoryview(bytearray(READ_SIZE))

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def _read(self, size=READ_SIZE):
        n = self.sock.recv_into(self.chunk, size)
        if not n:
            raise ConnectionError("connection closed by the server")
        return n

    def _more(self):
        self.buf += self.chunk[:self._read()]

    def skip(self, size):
        """Reads and drops the next size bytes (a literal's): what is not
        buffered yet is read straight into the read buffer and never kept."""
        take = min(size, len(self.buf))
        del self.buf[:take]
        size -= take
        while size > 0:
            size -= self._read(min(size, READ_SIZE))

    def line(self):
        while True:
            at = self.buf.find(b"\r\n")
            if at >= 0:
                text = bytes(self.buf[:at])
                del self.buf[:at + 2]
                return text
            self._more()

    def tagged(self, tag):
        """Lines up to the tagged reply; that reply."""
        prefix = tag.encode() + b" "
        while True:
            text = self.line()
            if text.startswith(prefix):
                return text

    def multiline(self):
        """A POP3 multi-line body up to CRLF.CRLF; its size in bytes."""
        while len(self.buf) < 3:
            self._more()
        if self.buf[:3] == b".\r\n":  # an empty body
            del self.buf[:3]
            return 0
        size = 0
        while True:
            at = self.buf.find(b"\r\n.\r\n")
            if at >= 0:
                size += at + 2
                del self.buf[:at + 5]
                return size
            # keep the last 4 bytes: the terminator may straddle two reads
            if len(self.buf) > 4:
                size += len(self.buf) - 4
                del self.buf[:-4]
            self._more()


def imap_login(port, user, password, tag="a1"):
    c = Conn(port)
    greeting = c.line()
    if not greeting.startswith(b"* OK"):
        c.close()
        raise RuntimeError("IMAP greeting: %r" % greeting)
    c.send("%s LOGIN %s %s" % (tag, user, password))
    reply = c.tagged(tag)
    if not reply.startswith(tag.encode() + b" OK"):
        c.close()
        raise RuntimeError("IMAP LOGIN %s: %r" % (user, reply))
    return c


def imap_logout(c):
    try:
        c.send("z LOGOUT")
        c.tagged("z")
    finally:
        c.close()


def pop_login(port, user, password):
    c = Conn(port)
    if not c.line().startswith(b"+OK"):
        c.close()
        raise RuntimeError("POP3 greeting")
    c.send("USER " + user)
    if not c.line().startswith(b"+OK"):
        c.close()
        raise RuntimeError("POP3 USER %s" % user)
    c.send("PASS " + password)
    reply = c.line()
    if not reply.startswith(b"+OK"):
        c.close()
        raise RuntimeError("POP3 PASS %s: %r" % (user, reply))
    return c


def pop_stat(c):
    c.send("STAT")
    reply = c.line()
    if not reply.startswith(b"+OK"):
        raise RuntimeError("POP3 STAT: %r" % reply)
    parts = reply.split()
    return int(parts[1]), int(parts[2])


def pop_quit(c):
    try:
        c.send("QUIT")
        c.line()
    finally:
        c.close()


# ------------------------------------------------------------------ memory

def process_tree(root):
    """root and all of its descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory_kb(roots):
    """(RSS, PSS) in kB summed over the process trees of roots."""
    rss = pss = 0
    for root in roots:
        for pid in process_tree(root):
            try:
                with open("/proc/%d/smaps_rollup" % pid) as f:
                    for line in f:
                        if line.startswith("Rss:"):
                            rss += int(line.split()[1])
                        elif line.startswith("Pss:"):
                            pss += int(line.split()[1])
            except OSError:
                pass
    return rss, pss


def cpu_seconds(roots):
    """User and system CPU time of the process trees of roots, with that of
    their ended (reaped) children."""
    ticks = 0
    for root in roots:
        for pid in process_tree(root):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            ticks += sum(int(v) for v in fields[11:15])  # utime stime cutime cstime
    return ticks / os.sysconf("SC_CLK_TCK")


def written_bytes(roots):
    """Bytes the process trees of roots have caused to be written to storage
    (write_bytes of /proc/<pid>/io), summed."""
    total = 0
    for root in roots:
        for pid in process_tree(root):
            try:
                with open("/proc/%d/io" % pid) as f:
                    for line in f:
                        if line.startswith("write_bytes:"):
                            total += int(line.split()[1])
            except OSError:
                pass
    return total


def writes_settled(t, since=None, still=2.0, limit=600.0):
    """Waits until t's servers have written nothing for `still` seconds;
    the monotonic time of their last write seen (since, or now, when none
    was)."""
    last_value = written_bytes(t.pids)
    last_change = time.monotonic() if since is None else since
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        time.sleep(0.01)
        value = written_bytes(t.pids)
        now = time.monotonic()
        if value != last_value:
            last_value, last_change = value, now
        elif now - last_change >= still:
            return last_change
    raise RuntimeError("the server was still writing after %.0f s" % limit)


def until_written(t, started, replied):
    """Seconds from started until the command's work is done: its reply
    (replied) or the server's last write after it, whichever is later."""
    return writes_settled(t, replied) - started


def drop_caches():
    """Empties the kernel's page cache (root, --cold only)."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


# ----------------------------------------------------------------- servers

class Target:
    """One server under test: its ports, logins and processes."""

    def __init__(self, name):
        self.name = name
        self.imap_port = 0
        self.pop_port = 0
        self.big_user = ""
        self.client_users = []
        self.pids = []
        self.procs = []
        self.notes = []
        self.extra = {}  # figures measured along with others: name -> values

    def record(self, name, value):
        self.extra.setdefault(name, []).append(value)

    def recorded(self, name):
        if not self.extra.get(name):
            raise RuntimeError("%s was not measured" % name)
        return statistics.median(self.extra[name])


def free_ports(count):
    socks, ports = [], []
    for _ in range(count):
        s = socket.socket()
        s.bind((HOST, 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def wait_accepts(port, seconds=30.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection((HOST, port), timeout=1.0).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def wait_settled(t, seconds=30.0, still=2.0):
    """Waits until the process tree of t's servers has had the same
    processes for `still` seconds: a server that starts its worker
    processes after it accepts is measured with them all up."""
    deadline = time.monotonic() + seconds
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        tree = sorted(pid for root in t.pids for pid in process_tree(root))
        now = time.monotonic()
        if tree != last:
            last, since = tree, now
        elif now - since >= still:
            return
        time.sleep(0.1)


def record_pid(args, pid):
    with open(args.pids_file, "a") as f:
        f.write("%d\n" % pid)


def run_quiet(cmd, env=None):
    result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed:\n%s" % (" ".join(cmd), result.stdout))
    return result.stdout


def set_up_ours(args, work):
    """A private installation made by zvsetup, its ports moved through zvreg,
    a mailbox for the messages and one per client; returns (target, inbox)."""
    t = Target("ours")
    home = os.path.join(work, "ours")
    os.makedirs(home)
    bindir = args.app_dir
    env = dict(os.environ, ZELVANE_HOME=home, ZELVANE_SERVICE_MANAGER="pidfile")
    run_quiet([os.path.join(bindir, "zvsetup"), "--home", home, "--app-dir", bindir], env)
    root = "HKLM\\SOFTWARE\\Zelvane\\Zelvane"
    imap, imaps, pop, pops = free_ports(4)
    zvreg = os.path.join(bindir, "zvreg")
    for key, name, value in (("Services\\IMAP", "Listen Port", imap), ("Services\\IMAP", "Alternate Port", imaps),
                             ("Services\\POP", "Listen Port", pop), ("Services\\POP", "Alternate Port", pops)):
        run_quiet([zvreg, "set", root + "\\" + key, name, str(value), "--type", "dword"], env)
    # Every load client comes from 127.0.0.1, so the bound on one address's
    # connections before login is lifted, and a retrieval poll takes the
    # whole mailbox, as the reference's client does.
    for key, name, value in (("Services\\IMAP", "Maximum Unauthenticated Connections Per Address", 100000),
                             ("Services\\POP", "Maximum Unauthenticated Connections Per Address", 100000),
                             ("CONNECTORS\\POP", "Maximum Messages Per Poll", 0)):
        run_quiet([zvreg, "set", root + "\\" + key, name, str(value), "--type", "dword"], env)
    t.imap_port, t.pop_port = imap, pop
    if args.our_logs:
        # The activity and W3C logs to files, at their default levels.
        for service in ("IMAP", "POP"):
            for name in ("Activity Log Enabled", "W3C Logging Enabled"):
                run_quiet([zvreg, "set", root + "\\Services\\" + service, name, "1", "--type", "dword"], env)

    # zvsetup made the postoffice "Main", its mailbox "postmaster" (the one
    # that gets the messages) and its login with a random password. The
    # client mailboxes and logins are more lines of the same tables, each
    # login with the postmaster's stored (encrypted) password.
    login = {}
    with open(os.path.join(home, "initial-login.txt")) as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            login[key] = value
    args.password = login["PASSWORD"]
    config = os.path.join(home, "config")
    mailbox_tab = find_file(config, "POSTOFFICES/Main/MAILBOX.TAB")
    auth_tab = find_file(config, "AUTH.TAB")
    with open(auth_tab, "rb") as f:
        rows = [r.split(b"\t") for r in f.read().split(b"\r\n") if r]
    stored = [r for r in rows if r[0] == login["LOGIN"].encode()][0][2].decode()
    clients = ["client%d" % i for i in range(args.clients)] + drop_users(args)
    with open(mailbox_tab, "ab") as f:
        for u in clients:
            f.write(("\r\n%s\t1\t-1\t0\t" % u).encode())
    with open(auth_tab, "ab") as f:
        for u in clients:
            f.write(("\r\n%s@Main\t1\t%s\tMain\tUSER\tBench" % (u, stored)).encode())
    mailroot = os.path.join(home, "data", "POSTOFFICES", "Main", "MAILROOT")
    for u in clients:
        os.makedirs(os.path.join(mailroot, u, "Inbox"), exist_ok=True)
    t.big_user = login["LOGIN"]
    t.client_users = [u + "@Main" for u in clients[:args.clients]]
    t.drop_users = [u + "@Main" for u in drop_users(args)]
    t.mailroot = mailroot
    t.big_inbox = find_file(mailroot, login["MAILBOX"] + "/Inbox")
    t.home, t.env = home, env
    return t, find_file(mailroot, login["MAILBOX"] + "/Inbox")


def drop_users(args):
    """Mailboxes whose inbox gets the big mailbox's files dropped in: one a
    round of the first-SELECT figure (and its warm-up), one a round of the
    EXPUNGE figure, one a round of the APPEND into the selected folder, one a
    round of the SELECT after new files in a folder opened before, the one the
    delivery into a full folder fills, the one IDLE watches."""
    return (["drop%d" % i for i in range(args.rounds + 1)] + ["expunge%d" % i for i in range(args.rounds)] +
            ["appendsel%d" % i for i in range(args.rounds)] + ["stress0"] +
            ["reopen%d" % i for i in range(args.rounds)] + ["deliverybig", "idle0"])


def find_file(folder, relative):
    """A file below folder named without regard to case."""
    path = folder
    for part in relative.split("/"):
        names = {n.upper(): n for n in os.listdir(path)}
        if part.upper() not in names:
            raise RuntimeError("no %s below %s" % (relative, folder))
        path = os.path.join(path, names[part.upper()])
    return path


def start_ours(args, t):
    for program in ("zvimaps", "zvpops"):
        out = open(os.path.join(t.home, "logs", program + ".out"), "wb")
        p = subprocess.Popen([os.path.join(args.app_dir, program), "-debug"], env=t.env, stdout=out,
                             stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        record_pid(args, p.pid)
        t.procs.append(p)
        t.pids.append(p.pid)
    for port in (t.imap_port, t.pop_port):
        if not wait_accepts(port):
            raise RuntimeError("our service does not accept on port %d; see %s/logs" % (port, t.home))


REF_CONF = """\
# Private instance: loopback, high ports, no TLS, plain passwords from a file.
base_dir = {work}/run
state_dir = {work}/state
instance_name = zvbench-{instance}
protocols = imap pop3 lmtp
listen = 127.0.0.1
log_path = {work}/dovecot.log
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
passdb {{
  driver = passwd-file
  args = scheme=PLAIN username_format=%u {work}/users
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={work}/mail/%u
}}
first_valid_uid = {uid}
first_valid_gid = {gid}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
default_login_user = dovenull
default_internal_user = dovecot

# High-performance profile, with mail_fsync as the run asks (its default,
# optimized: mail files and the index are synced where a crash could lose
# them; or always), login processes that serve many
# connections each and are started ahead, mail processes that are started
# ahead and serve one session after another (one at a time) instead of one
# process per session, cached passdb look-ups, maildir syncs that trust the
# directory stamps.
maildir_very_dirty_syncs = yes
mail_fsync = {fsync}
auth_cache_size = 10M
auth_cache_ttl = 1 hour
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {imap}
  }}
  inet_listener imaps {{
    port = 0
  }}
  service_count = 0
  process_min_avail = {procs}
  client_limit = 1000
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {pop}
  }}
  inet_listener pop3s {{
    port = 0
  }}
  service_count = 0
  process_min_avail = {procs}
  client_limit = 1000
}}
service imap {{
  process_limit = {limit}
  service_count = {reuse}
  process_min_avail = {mail_procs}
}}
service pop3 {{
  process_limit = {limit}
  service_count = {reuse}
  process_min_avail = {mail_procs}
}}
service lmtp {{
  inet_listener lmtp {{
    address = 127.0.0.1
    port = {lmtp}
  }}
}}
service auth {{
  client_limit = {auth_limit}
}}
service anvil {{
  client_limit = {auth_limit}
}}
default_process_limit = {limit}
default_client_limit = {auth_limit}
mail_max_userip_connections = {limit}
"""


# The mailboxes the delivery figures deliver into (no IMAP login on ours).
DELIVERY_USERS = ("delivery", "deliveryfsync")


def set_up_reference(args, work, name="reference", fsync="optimized"):
    """Config, users and maildirs of a private reference instance (mail_fsync
    as given); returns (target, cur folder of the big mailbox)."""
    t = Target(name)
    ref = os.path.join(work, "ref" if fsync == "optimized" else "ref-" + fsync)
    for d in ("run", "state", "mail"):
        os.makedirs(os.path.join(ref, d))
    uid, gid = pwd.getpwnam("nobody").pw_uid, pwd.getpwnam("nobody").pw_gid
    imap, pop, lmtp = free_ports(3)
    users = [BIG_USER] + ["client%d" % i for i in range(args.clients)] + drop_users(args) + list(DELIVERY_USERS)
    # Room for the 1,000 kept sessions (a mail process each) beside the rest.
    limit = max(1500, 4 * args.clients + 100)
    with open(os.path.join(ref, "dovecot.conf"), "w") as f:
        f.write(REF_CONF.format(
            work=ref, instance=os.path.basename(work).split(".")[-1] + ("" if fsync == "optimized" else "-" + fsync),
            uid=uid, gid=gid, imap=imap, pop=pop, lmtp=lmtp, fsync=fsync,
            procs=os.cpu_count() or 4, limit=limit, auth_limit=limit * 4, reuse=args.reference_reuse,
            mail_procs=(os.cpu_count() or 4) if args.reference_reuse != 1 else 0))
    with open(os.path.join(ref, "users"), "w") as f:
        for u in users:
            f.write("%s:{PLAIN}%s\n" % (u, args.password))
    for u in users:
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(ref, "mail", u, "Maildir", sub))
    for dirpath, dirnames, _ in os.walk(os.path.join(ref, "mail")):
        os.chown(dirpath, uid, gid)
    t.imap_port, t.pop_port, t.lmtp_port = imap, pop, lmtp
    t.fsync = fsync
    t.big_user = BIG_USER
    t.client_users = ["client%d" % i for i in range(args.clients)]
    t.drop_users = drop_users(args)
    t.uid, t.gid = uid, gid
    t.home = ref
    return t, os.path.join(ref, "mail", BIG_USER, "Maildir", "cur")


def start_reference(args, t):
    out = open(os.path.join(t.home, "dovecot.out"), "wb")
    p = subprocess.Popen(["dovecot", "-F", "-c", os.path.join(t.home, "dovecot.conf")], stdout=out,
                         stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    record_pid(args, p.pid)
    t.procs.append(p)
    t.pids.append(p.pid)
    for port in (t.imap_port, t.pop_port):
        if not wait_accepts(port):
            raise RuntimeError("the reference does not accept on port %d; see %s" % (port, t.home))


def stop(t):
    """TERM to the servers, then waits for every process of their trees
    (the reference's children outlive its master for a moment)."""
    tree = [pid for p in t.procs for pid in process_tree(p.pid)]
    for p in t.procs:
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
    deadline = time.monotonic() + 15
    for p in t.procs:
        try:
            p.wait(max(deadline - time.monotonic(), 0.1))
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    for pid in tree:
        while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
            time.sleep(0.02)
        if os.path.exists("/proc/%d" % pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass


# ----------------------------------------------------------------- figures
#
# A figure function takes (args, target) and gives its value, or raises.
# kind "time": lower is better, ratio ours/reference. kind "rate": higher is
# better, ratio reference/ours (the time ratio). kind "memory": as "time".

FIGURES = []


def figure(title, unit, kind, once=False, write=False, cold=False):
    """Registers a figure; unless once, it is measured --rounds times,
    alternating between the servers, and the median is reported. write: a
    figure of writes, also measured on the reference with mail_fsync=always.
    cold: measured only with --cold."""
    def register(fn):
        FIGURES.append((title, unit, kind, once, fn, write, cold))
        return fn
    return register


@figure("POP3 first session on the fresh mailbox (USER/PASS/STAT/QUIT)", "ms", "time", once=True)
def pop_first_session(args, t):
    # The first look at the folder: each server builds what it keeps about it.
    start = time.perf_counter()
    c = pop_login(t.pop_port, t.big_user, args.password)
    count, octets = pop_stat(c)
    pop_quit(c)
    elapsed = time.perf_counter() - start
    if count != args.messages:
        raise RuntimeError("STAT lists %d messages, not %d" % (count, args.messages))
    if octets != args.total_bytes:
        t.notes.append("STAT reports %d octets; the messages hold %d" % (octets, args.total_bytes))
    return elapsed * 1000


@figure("IMAP login latency, sequential (median)", "ms", "time")
def imap_login_latency(args, t):
    times = []
    deadline = time.monotonic() + 20
    for i in range(300):
        if time.monotonic() > deadline:
            break
        start = time.perf_counter()
        c = imap_login(t.imap_port, t.big_user, args.password)
        times.append(time.perf_counter() - start)
        imap_logout(c)
    return statistics.median(times) * 1000


@figure("POP3 RETR of every message, one client", "MB/s", "rate")
def pop_retr_all(args, t):
    c = pop_login(t.pop_port, t.big_user, args.password)
    count, _ = pop_stat(c)
    total = 0
    deadline = time.monotonic() + args.retr_seconds
    start = time.perf_counter()
    done = 0
    for n in range(1, count + 1):
        c.send("RETR %d" % n)
        if not c.line().startswith(b"+OK"):
            raise RuntimeError("RETR %d refused" % n)
        total += c.multiline()
        done = n
        if time.monotonic() > deadline:
            break
    elapsed = time.perf_counter() - start
    pop_quit(c)
    if done < count:
        t.notes.append("RETR stopped after %d of %d messages (time limit)" % (done, count))
    return total / 1e6 / elapsed


def _our_retrieval(args, t):
    """zvpopc, one poll at its start, fetching the big mailbox from our POP3
    service into its inbound queue; seconds until its conversation ended."""
    root = "HKLM\\SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\POP"
    zvreg = os.path.join(args.app_dir, "zvreg")
    logs = os.path.join(t.home, "logs", "retrieval")
    os.makedirs(logs, exist_ok=True)
    for name, value, kind in (("Inbound Poll Interval", "100000", "dword"), ("Activity Log Enabled", "1", "dword"),
                              ("Debug Enabled", "0", "dword"), ("W3C Logging Enabled", "0", "dword"),
                              ("Activity Log Directory", logs, "sz")):
        run_quiet([zvreg, "set", root, name, value, "--type", kind], t.env)
    mailbox = t.big_user.split("@")[0]
    with open(os.path.join(t.home, "config", "POPRETREIVER.TAB"), "w") as f:
        f.write("1\tMain\t%s\t0\t%d\t127.0.0.1\t%s\t%s\t0\t0\t0\t1\tBENCHRETRIEVAL" % (
            mailbox, t.pop_port, t.big_user, args.password))
    queue = os.path.join(t.home, "queues", "POP")
    shutil.rmtree(queue, ignore_errors=True)
    for name in os.listdir(logs):
        os.remove(os.path.join(logs, name))

    def quits():
        count = 0
        for name in os.listdir(logs):
            with open(os.path.join(logs, name), "rb") as f:
                count += f.read().count(b"\tQUIT\t")
        return count

    start = time.perf_counter()
    out = open(os.path.join(t.home, "logs", "zvpopc.out"), "ab")
    p = subprocess.Popen([os.path.join(args.app_dir, "zvpopc"), "-debug"], env=t.env, stdout=out,
                         stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    record_pid(args, p.pid)
    try:
        deadline = time.monotonic() + 600
        while quits() == 0:
            if p.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("zvpopc did not finish its poll; see %s" % logs)
            time.sleep(0.02)
        elapsed = time.perf_counter() - start
    finally:
        p.send_signal(signal.SIGTERM)
        p.wait(30)
    inbound = os.path.join(queue, "Inbound")
    items = len([n for n in os.listdir(inbound) if os.path.isfile(os.path.join(inbound, n))])
    shutil.rmtree(queue, ignore_errors=True)
    if items != args.messages:
        raise RuntimeError("zvpopc spooled %d messages, not %d" % (items, args.messages))
    return elapsed


def _reference_retrieval(args, t):
    """fetchmail fetching the big mailbox from the reference server into a
    BSMTP file; seconds until it ended."""
    if shutil.which("fetchmail") is None:
        raise RuntimeError("fetchmail is not installed (bench/compare/install_retrieval_reference.sh)")
    rc = os.path.join(t.home, "fetchmailrc")
    with open(rc, "w") as f:
        f.write("set no syslog\npoll 127.0.0.1 with proto POP3 port %d\n  user \"%s\" there with password "
                "\"%s\" is \"bench\" here\n  options keep fetchall no rewrite sslproto ''\n" % (
                    t.pop_port, t.big_user, args.password))
    os.chmod(rc, 0o600)
    out = os.path.join(t.home, "fetchmail.bsmtp")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, HOME=t.home)
    start = time.perf_counter()
    result = subprocess.run(["fetchmail", "-f", rc, "--bsmtp", out, "--nodetach", "-s"], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.perf_counter() - start
    with open(out, "rb") as f:
        written = sum(1 for line in f.read().split(b"\n") if line.rstrip(b"\r") == b"DATA")
    os.remove(out)
    if written != args.messages:
        raise RuntimeError("fetchmail wrote %d messages, not %d (exit %d): %s" % (
            written, args.messages, result.returncode, result.stdout[-500:]))
    return elapsed


@figure("POP retrieval of every message, kept on the server (ours: zvpopc from our server; "
        "reference: fetchmail from the reference)", "s", "time", once=True)
def pop_retrieval(args, t):
    return _our_retrieval(args, t) if t.name == "ours" else _reference_retrieval(args, t)


@figure("idle logged-in IMAP session, memory (PSS delta per session)", "kB", "memory", once=True)
def imap_idle_memory(args, t):
    return idle_memory(args, t)[1]


@figure("idle logged-in IMAP session, memory (RSS delta per session)", "kB", "memory", once=True)
def imap_idle_memory_rss(args, t):
    if getattr(t, "last_idle", None) is None:
        idle_memory(args, t)
    return t.last_idle[0]


def idle_memory(args, t):
    sessions = min(100, max(args.clients, 10))
    time.sleep(0.5)  # let processes of earlier figures go
    before = memory_kb(t.pids)
    conns = []
    try:
        for i in range(sessions):
            conns.append(imap_login(t.imap_port, t.client_users[i % len(t.client_users)], args.password))
        for c in conns:  # one round trip each: every session is fully set up
            c.send("n NOOP")
            c.tagged("n")
        after = memory_kb(t.pids)
    finally:
        for c in conns:
            try:
                imap_logout(c)
            except (OSError, ConnectionError):
                c.close()
    t.last_idle = ((after[0] - before[0]) / sessions, (after[1] - before[1]) / sessions)
    return t.last_idle


@figure("POP3 session USER/PASS/STAT/QUIT on the big mailbox, one client", "sessions/s", "rate")
def pop_sessions(args, t):
    done = failures = 0
    deadline = time.monotonic() + args.seconds
    cpu = cpu_seconds(t.pids)
    start = time.perf_counter()
    while done < 2000 and time.monotonic() < deadline:
        try:
            c = pop_login(t.pop_port, t.big_user, args.password)
            pop_stat(c)
            pop_quit(c)
            done += 1
        except (RuntimeError, OSError):
            failures += 1
            if failures > 100:
                break
    elapsed = time.perf_counter() - start
    if done:
        t.record("pop_cpu", (cpu_seconds(t.pids) - cpu) / done * 1e6)
    if failures:
        t.notes.append("POP3 sessions: %d refused or failed" % failures)
    return done / elapsed


def _login_worker(port, users, password, seconds, queue):
    """One client process: a thread per user, each repeating connect, LOGIN,
    LOGOUT until the time is up. Puts (sessions, failures)."""
    counts = [0] * len(users)
    fails = [0] * len(users)
    stop_at = time.monotonic() + seconds

    def loop(i):
        while time.monotonic() < stop_at and counts[i] < 1000000:
            try:
                imap_logout(imap_login(port, users[i], password))
                counts[i] += 1
            except (RuntimeError, OSError):
                fails[i] += 1
                if fails[i] > 1000:
                    return

    threads = [threading.Thread(target=loop, args=(i,)) for i in range(len(users))]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    queue.put((sum(counts), sum(fails)))


@figure("IMAP LOGIN/LOGOUT loops, {clients} concurrent clients", "sessions/s", "rate")
def imap_concurrent_logins(args, t):
    users = t.client_users[:args.clients]
    procs = max(1, min(args.client_processes, len(users)))
    ctx = multiprocessing.get_context("fork")
    queue = ctx.Queue()
    workers = [ctx.Process(target=_login_worker,
                           args=(t.imap_port, users[i::procs], args.password, args.seconds, queue))
               for i in range(procs)]
    cpu = cpu_seconds(t.pids)
    start = time.perf_counter()
    for w in workers:
        w.start()
    results = [queue.get(timeout=args.seconds + 60) for _ in workers]
    elapsed = time.perf_counter() - start
    for w in workers:
        w.join(10)
    sessions = sum(r[0] for r in results)
    failures = sum(r[1] for r in results)
    if sessions:
        t.record("login_cpu", (cpu_seconds(t.pids) - cpu) / sessions * 1e6)
    if failures:
        t.notes.append("IMAP login loops: %d failed" % failures)
    return sessions / elapsed


def imap_timed(args, t, command, check, repeats=50, seconds=20.0):
    """Median latency in ms of one IMAP command on the big mailbox, in one
    logged-in session, after one untimed warm-up of the same command."""
    c = imap_login(t.imap_port, t.big_user, args.password)
    # The warm-up may be the first look at a large folder.
    c.sock.settimeout(600)
    try:
        times = []
        deadline = time.monotonic() + seconds
        for i in range(repeats + 1):
            tag = "s%d" % i
            start = time.perf_counter()
            c.send("%s %s" % (tag, command))
            lines = []
            while True:
                text = c.line()
                if text.startswith(tag.encode() + b" "):
                    break
                lines.append(text)
            elapsed = time.perf_counter() - start
            if not text.startswith(tag.encode() + b" OK"):
                raise RuntimeError("%s: %r" % (command, text))
            check(lines)
            if i:  # the first one is the warm-up
                times.append(elapsed)
            if time.monotonic() > deadline and len(times) >= 5:
                break
    finally:
        imap_logout(c)
    return statistics.median(times) * 1000


@figure("IMAP SELECT INBOX ({messages} messages, median after one warm-up)", "ms", "time")
def imap_select(args, t):
    want = ("* %d EXISTS" % args.messages).encode()

    def check(lines):
        if want not in lines:
            raise RuntimeError("SELECT INBOX does not answer %r: %r" % (want, lines[:8]))
    return imap_timed(args, t, "SELECT INBOX", check)


@figure("IMAP SELECT INBOX, first in a new session (median)", "ms", "time")
def imap_select_fresh(args, t):
    # A client that connects and selects: no view of the folder is held yet
    # by the session (the server may still keep one across sessions). The
    # untimed sessions first are enough for every mail process of a server
    # that runs a pool of them to have served one, not only the first.
    want = ("* %d EXISTS" % args.messages).encode()
    warm_up = 2 * (os.cpu_count() or 4)
    times = []
    deadline = time.monotonic() + 20
    for i in range(warm_up + 100):
        c = imap_login(t.imap_port, t.big_user, args.password)
        try:
            start = time.perf_counter()
            c.send("s SELECT INBOX")
            lines = []
            while True:
                text = c.line()
                if text.startswith(b"s "):
                    break
                lines.append(text)
            elapsed = time.perf_counter() - start
        finally:
            imap_logout(c)
        if not text.startswith(b"s OK") or want not in lines:
            raise RuntimeError("SELECT INBOX: %r %r" % (text, lines[:8]))
        if i >= warm_up:
            times.append(elapsed)
        if time.monotonic() > deadline and len(times) >= 5:
            break
    return statistics.median(times) * 1000


def drop_into(args, t, user, extra=0):
    """The big mailbox's messages as they were filled, hard-linked into the
    (empty, never opened) inbox of user as new mail: ours as new files of
    its Inbox, the reference's in new/ named as its delivery agent names
    them. The copy of a file whose flags we rewrote since is its new file.
    extra: that many more messages, the first ones again under new names."""
    if t.name == "ours":
        folder = find_file(t.mailroot, user.split("@")[0] + "/Inbox")
    else:
        folder = os.path.join(t.home, "mail", user, "Maildir", "new")
    names = list(args.filled) + args.filled[:extra]
    for n, name in enumerate(names):
        source = os.path.join(t.big_inbox if t.name == "ours" else args.ours_inbox, name)
        if t.name == "ours":
            target = os.path.join(folder, name if n < len(args.filled) else "F%031X.MAI" % n)
        else:
            size = os.stat(source).st_size
            target = os.path.join(folder, "%d.M%dP2.zvbench,S=%d,W=%d" % (1700000000 + n, n, size, size))
        try:
            os.link(source, target)
        except OSError:
            shutil.copyfile(source, target)


@figure("IMAP SELECT INBOX, first after {messages} new messages were dropped in", "ms", "time")
def imap_select_dropped(args, t):
    # A new mailbox each round: the first look at a folder of new files
    # (its warm-up is a round of its own, on another mailbox, not timed).
    used = getattr(t, "drops_used", 0)
    if used == 0:
        drop_into(args, t, t.drop_users[0])
        c = imap_login(t.imap_port, t.drop_users[0], args.password)
        c.sock.settimeout(600)
        try:
            c.send("s SELECT INBOX")
            c.tagged("s")
        finally:
            imap_logout(c)
        used = 1
    user = t.drop_users[used]
    t.drops_used = used + 1
    drop_into(args, t, user)
    want = ("* %d EXISTS" % args.messages).encode()
    c = imap_login(t.imap_port, user, args.password)
    c.sock.settimeout(600)
    try:
        cpu = cpu_seconds(t.pids)
        start = time.perf_counter()
        c.send("s SELECT INBOX")
        lines, reply = tagged_lines(c, "s")
        elapsed = time.perf_counter() - start
        # The servers' CPU time for it, all their processes and threads.
        t.record("select_dropped_cpu", (cpu_seconds(t.pids) - cpu) * 1000)
    finally:
        imap_logout(c)
    if not reply.startswith(b"s OK") or want not in lines:
        raise RuntimeError("SELECT INBOX of new mail: %r %r" % (reply, lines[:8]))
    return elapsed * 1000


@figure("server CPU time of that SELECT after {messages} new messages (imap_select_dropped)", "ms", "time",
        once=True)
def imap_select_dropped_cpu(args, t):
    return t.recorded("select_dropped_cpu")


REOPEN_DROPPED = 1000


def drop_more(args, t, user, names, tag):
    """names (files of the big mailbox) hard-linked again under new names
    into user's inbox as new mail, as a delivery leaves them: ours as new
    files of its Inbox with the folder's change flag, the reference's in
    new/."""
    if t.name == "ours":
        folder = find_file(t.mailroot, user.split("@")[0] + "/Inbox")
    else:
        folder = os.path.join(t.home, "mail", user, "Maildir", "new")
    for n, name in enumerate(names):
        source = os.path.join(t.big_inbox if t.name == "ours" else args.ours_inbox, name)
        if t.name == "ours":
            target = os.path.join(folder, "%s%031X.MAI" % (tag, n))
        else:
            size = os.stat(source).st_size
            target = os.path.join(folder, "%d.M%dP3%s.zvbench,S=%d,W=%d" % (1800000000 + n, n, tag, size, size))
        try:
            os.link(source, target)
        except OSError:
            shutil.copyfile(source, target)
    if t.name == "ours":
        with open(os.path.join(folder, "_CHANGE.DTY"), "w") as f:
            f.write("This file is a flag file that denotes that this folder has been changed")


def select_once(t, user, password, want=None):
    """LOGIN, SELECT INBOX, LOGOUT; seconds the SELECT took."""
    c = imap_login(t.imap_port, user, password)
    c.sock.settimeout(600)
    try:
        start = time.monotonic()
        c.send("s SELECT INBOX")
        lines, reply = tagged_lines(c, "s")
        elapsed = time.monotonic() - start
    finally:
        imap_logout(c)
    if not reply.startswith(b"s OK") or (want is not None and ("* %d EXISTS" % want).encode() not in lines):
        raise RuntimeError("SELECT INBOX: %r %r" % (reply, lines[:8]))
    return elapsed


@figure("IMAP SELECT INBOX, first after 1,000 new files in a {messages}-message folder opened before", "ms",
        "time")
def imap_select_reopened(args, t):
    # A mailbox of its own each round: the big mailbox's messages dropped
    # in and selected once (not timed), then 1,000 more files dropped in.
    used = getattr(t, "reopens_used", 0)
    t.reopens_used = used + 1
    user = [u for u in t.drop_users if u.startswith("reopen")][used]
    drop_into(args, t, user)
    select_once(t, user, args.password, args.messages)
    dropped = args.filled[:REOPEN_DROPPED]
    drop_more(args, t, user, dropped, "E")
    return select_once(t, user, args.password, args.messages + len(dropped)) * 1000


SESSION_OPENERS = 10


def _session_holder(port, logins, password, selected, go, queue, close):
    """One client process of the kept sessions: opens its logins' sessions
    once go is set, reports when they are open and when each has answered
    one more round trip, and holds them until close is set."""
    conns = []
    error = None
    try:
        queue.put(("up", None))
        go.wait(120)
        for user, tag in logins:
            c = imap_login(port, user, password, tag)
            conns.append(c)
            if selected:
                c.send("s SELECT INBOX")
                if not c.tagged("s").startswith(b"s OK"):
                    raise RuntimeError("SELECT INBOX refused")
    except Exception as e:  # reported by the parent
        error = "%s: %s" % (type(e).__name__, e)
    queue.put(("opened", time.monotonic()))
    try:
        if error is None:
            for c in conns:  # one round trip each: every session is fully set up
                c.send("n NOOP")
                c.tagged("n")
    except Exception as e:
        error = "%s: %s" % (type(e).__name__, e)
    queue.put(("ready", (len(conns), error)))
    close.wait(600)
    _close_sessions(conns)


class _KeptSessions:
    """count sessions logged in (each with INBOX selected), opened by
    SESSION_OPENERS client processes and held by them until close(): the
    threads of one client process would measure its own interpreter lock,
    not the server."""

    def __init__(self, t, count, password, selected=True):
        users = t.client_users
        ctx = multiprocessing.get_context("fork")
        self.count = count
        self.queue = ctx.Queue()
        self.go = ctx.Event()
        self.closing = ctx.Event()
        self.workers = []
        for k in range(SESSION_OPENERS):
            logins = [(users[i % len(users)], "l%d" % i) for i in range(k, count, SESSION_OPENERS)]
            self.workers.append(ctx.Process(target=_session_holder,
                                            args=(t.imap_port, logins, password, selected, self.go, self.queue,
                                                  self.closing)))

    def _gather(self, kinds):
        """What every opener said of each of kinds (in any order)."""
        said = {kind: [] for kind in kinds}
        for _ in range(len(kinds) * len(self.workers)):
            got, value = self.queue.get(timeout=600)
            if got not in said:
                raise RuntimeError("a session opener said %s" % got)
            said[got].append(value)
        return said

    def open(self):
        """Seconds from the start until every session was open."""
        for w in self.workers:
            w.start()
        self._gather(("up",))
        start = time.monotonic()
        self.go.set()
        said = self._gather(("opened", "ready"))
        opened, ready = said["opened"], said["ready"]
        errors = [e for _, e in ready if e]
        if errors:
            raise RuntimeError("%d of %d sessions: %s" % (self.count - sum(n for n, _ in ready) + len(errors),
                                                          self.count, errors[0]))
        return max(opened) - start

    def close(self):
        self.closing.set()
        for w in self.workers:
            w.join(60)
            if w.is_alive():
                w.kill()


def _close_sessions(conns):
    for c in conns:
        try:
            c.send("z LOGOUT")
        except OSError:
            pass
    for c in conns:
        try:
            c.tagged("z")
        except (OSError, ConnectionError):
            pass
        c.close()


@figure("1,000 sessions opened by 10 clients, each LOGIN and SELECT INBOX, all kept open", "s", "time",
        once=True)
def imap_sessions_kept(args, t):
    for count in (100, 1000):
        time.sleep(0.5)  # let processes of earlier figures go
        # Still for longer than a server waits after its last session to
        # let its caches and its waiting session threads go (ours: 10 s):
        # a release between the two readings made the delta negative, and
        # threads the figures before left waiting made the first of the
        # sessions cheap.
        before = memory_settled(t, still=11.0, limit=40.0)
        sessions = _KeptSessions(t, count, args.password)
        try:
            elapsed = sessions.open()
            after = memory_kb(t.pids)
        finally:
            sessions.close()
        t.record("session_pss_%d" % count, (after[1] - before[1]) / count)
        t.record("session_rss_%d" % count, (after[0] - before[0]) / count)
    return elapsed


def kept_sessions_recorded(args, t, name):
    """A figure imap_sessions_kept records; measured here when --only left
    that figure out."""
    if not t.extra.get(name):
        imap_sessions_kept(args, t)
    return t.recorded(name)


@figure("idle session with INBOX selected, PSS per session, 100 sessions", "kB", "memory", once=True)
def imap_session_pss_100(args, t):
    return kept_sessions_recorded(args, t, "session_pss_100")


@figure("idle session with INBOX selected, PSS per session, 1,000 sessions", "kB", "memory", once=True)
def imap_session_pss_1000(args, t):
    return kept_sessions_recorded(args, t, "session_pss_1000")


@figure("idle session with INBOX selected, RSS per session, 1,000 sessions (beside the PSS row)", "kB",
        "memory", once=True)
def imap_session_rss_1000(args, t):
    return kept_sessions_recorded(args, t, "session_rss_1000")


@figure("IMAP SELECT INBOX ({messages} messages) in a new session, page cache dropped first (median of 3)",
        "ms", "time", once=True, cold=True)
def imap_select_cold(args, t):
    times = []
    for _ in range(3):
        drop_caches()
        times.append(select_once(t, t.big_user, args.password, args.messages))
    return statistics.median(times) * 1000


@figure("IMAP FETCH 1:* (FLAGS UID RFC822.SIZE INTERNALDATE ENVELOPE), page cache dropped after SELECT",
        "ms", "time", once=True, cold=True)
def imap_fetch_cold(args, t):
    c = imap_selected(t, args.password)
    try:
        drop_caches()
        start = time.monotonic()
        c.send("f FETCH 1:* (FLAGS UID RFC822.SIZE INTERNALDATE ENVELOPE)")
        responses, _ = read_fetch(c, "f", 600)
        elapsed = time.monotonic() - start
    finally:
        imap_logout(c)
    if responses != args.messages:
        raise RuntimeError("%d FETCH responses, not %d" % (responses, args.messages))
    return elapsed * 1000


@figure("IMAP LIST \"\" \"*\" with a {messages}-message Inbox (median)", "ms", "time")
def imap_list_all(args, t):
    def check(lines):
        if not any(l.startswith(b"* LIST") and b"INBOX" in l.upper() for l in lines):
            raise RuntimeError("LIST does not name INBOX: %r" % lines[:8])
        names = [l for l in lines if l.startswith(b"* LIST")]
        if len(names) != len(set(names)):
            raise RuntimeError("LIST names a folder twice: %r" % names)
    return imap_timed(args, t, 'LIST "" "*"', check)


@figure("IMAP FETCH 1:* (FLAGS UID RFC822.SIZE), first in a session", "ms", "time")
def imap_fetch_sizes_first(args, t):
    c = imap_selected(t, args.password)
    try:
        times = []
        for tag in ("f", "g"):
            start = time.perf_counter()
            c.send(tag + " FETCH 1:* (FLAGS UID RFC822.SIZE)")
            responses, _ = read_fetch(c, tag, 600)
            times.append(time.perf_counter() - start)
            if responses != args.messages:
                raise RuntimeError("%d FETCH responses, not %d" % (responses, args.messages))
    finally:
        imap_logout(c)
    t.record("fetch_sizes_again", times[1] * 1000)
    return times[0] * 1000


@figure("IMAP FETCH 1:* (FLAGS UID RFC822.SIZE), again in the same session", "ms", "time", once=True)
def imap_fetch_sizes_again(args, t):
    return t.recorded("fetch_sizes_again")


EXPUNGED = 1000


@figure("IMAP EXPUNGE of 1,000 of {messages}+1,000 messages (to its reply)", "ms", "time", write=True)
def imap_expunge_many(args, t):
    # A mailbox of its own each round: the big mailbox's messages and 1,000
    # more dropped in and selected (not timed), the last 1,000 marked
    # \Deleted and expunged in one command.
    used = getattr(t, "expunges_used", 0)
    t.expunges_used = used + 1
    user = [u for u in t.drop_users if u.startswith("expunge")][used]
    drop_into(args, t, user, EXPUNGED)
    c = imap_login(t.imap_port, user, args.password)
    c.sock.settimeout(600)
    try:
        c.send("s SELECT INBOX")
        lines, reply = tagged_lines(c, "s")
        want = ("* %d EXISTS" % (args.messages + EXPUNGED)).encode()
        if not reply.startswith(b"s OK") or want not in lines:
            raise RuntimeError("SELECT INBOX: %r %r" % (reply, lines[:8]))
        c.send("d STORE %d:* +FLAGS.SILENT (\\Deleted)" % (args.messages + 1))
        _, reply = tagged_lines(c, "d")
        if not reply.startswith(b"d OK"):
            raise RuntimeError("STORE \\Deleted: %r" % reply)
        writes_settled(t)
        start = time.monotonic()
        c.send("e EXPUNGE")
        lines, reply = tagged_lines(c, "e")
        replied = time.monotonic()
        elapsed = replied - start
        t.record("expunge_done", until_written(t, start, replied) * 1000)
    finally:
        imap_logout(c)
    gone = sum(1 for l in lines if l.endswith(b" EXPUNGE"))
    if not reply.startswith(b"e OK") or gone != EXPUNGED:
        raise RuntimeError("EXPUNGE: %r, %d EXPUNGE lines" % (reply, gone))
    return elapsed * 1000


@figure("IMAP EXPUNGE of 1,000, until the server's writes are done", "ms", "time", once=True, write=True)
def imap_expunge_many_done(args, t):
    return t.recorded("expunge_done")


@figure("IMAP STATUS INBOX (MESSAGES UNSEEN UIDNEXT) (median)", "ms", "time")
def imap_status(args, t):
    want = ("MESSAGES %d" % args.messages).encode()

    def check(lines):
        if not any(l.startswith(b"* STATUS") and want in l for l in lines):
            raise RuntimeError("STATUS INBOX does not answer %r: %r" % (want, lines[:8]))
    return imap_timed(args, t, "STATUS INBOX (MESSAGES UNSEEN UIDNEXT)", check)


def imap_fetch_all(t, command, seconds=120.0, warm_up=False):
    """One FETCH over the big mailbox in a session that selected it first:
    (elapsed seconds, responses, literal bytes). warm_up: the same FETCH
    runs once untimed first (each server builds what it keeps of the
    messages' headers)."""
    c = imap_login(t.imap_port, t.big_user, args_password(t))
    try:
        # The first look at a large folder may take long on either server.
        c.sock.settimeout(600)
        c.send("s SELECT INBOX")
        if not c.tagged("s").startswith(b"s OK"):
            raise RuntimeError("SELECT INBOX refused")
        if warm_up:
            c.send("w " + command)
            read_fetch(c, "w", 600)
        start = time.perf_counter()
        c.send("f " + command)
        responses, octets = read_fetch(c, "f", seconds)
        return time.perf_counter() - start, responses, octets
    finally:
        imap_logout(c)


def args_password(t):
    return t.password


# An untagged FETCH response at the start of a buffer, and after a line end.
FETCH_FIRST = re.compile(rb"\* \d+ FETCH ")
FETCH_NEXT = re.compile(rb"\n\* \d+ FETCH ")


def read_fetch(c, tag, seconds=120.0):
    """Reads untagged FETCH responses up to the tagged OK, skipping the
    bytes of every literal; (responses, literal bytes)."""
    prefix = tag.encode() + b" "
    responses = octets = 0
    deadline = time.monotonic() + seconds
    while True:
        # The whole lines received before the first that is a literal's or
        # the tagged reply are counted at once: read one by one here, 10,000
        # short lines take this client longer than a fast server takes to
        # send them.
        buf = c.buf
        end = buf.rfind(b"\r\n") + 2
        if end > 2 and not buf.startswith(prefix):
            stop = end
            literal = buf.find(b"}\r\n", 0, end)
            if literal >= 0:
                stop = buf.rfind(b"\r\n", 0, literal) + 2
            reply = buf.find(b"\r\n" + prefix, 0, stop)
            if reply >= 0:
                stop = reply + 2
            if stop > 1:
                responses += len(FETCH_NEXT.findall(buf, 0, stop)) + (1 if FETCH_FIRST.match(buf) else 0)
                del buf[:stop]
                if time.monotonic() > deadline:
                    raise RuntimeError("FETCH did not end in %.0f s" % seconds)
                if stop == end:
                    c._more()
                continue
        text = c.line()
        if text.startswith(prefix):
            if not text.startswith(prefix + b"OK"):
                raise RuntimeError("FETCH: %r" % text)
            return responses, octets
        if text.startswith(b"* ") and b" FETCH " in text[:24]:
            responses += 1
        while text.endswith(b"}") and b"{" in text:
            size = int(text[text.rindex(b"{") + 1:-1])
            octets += size
            c.skip(size)
            text = c.line()
        if time.monotonic() > deadline:
            raise RuntimeError("FETCH did not end in %.0f s" % seconds)


@figure("IMAP FETCH 1:* (FLAGS UID RFC822.SIZE INTERNALDATE ENVELOPE), {messages} messages", "ms", "time")
def imap_fetch_metadata(args, t):
    t.password = args.password
    elapsed, responses, _ = imap_fetch_all(t, "FETCH 1:* (FLAGS UID RFC822.SIZE INTERNALDATE ENVELOPE)", warm_up=True)
    if responses != args.messages:
        raise RuntimeError("%d FETCH responses, not %d" % (responses, args.messages))
    return elapsed * 1000


@figure("IMAP FETCH 1:* BODY.PEEK[], every body of {messages} messages", "MB/s", "rate")
def imap_fetch_bodies(args, t):
    t.password = args.password
    elapsed, responses, octets = imap_fetch_all(t, "FETCH 1:* BODY.PEEK[]", seconds=600.0)
    if responses != args.messages or octets != args.total_bytes:
        raise RuntimeError("%d responses and %d bytes, not %d and %d" % (responses, octets, args.messages,
                                                                       args.total_bytes))
    return octets / 1e6 / elapsed


@figure("IMAP FETCH of one message BODY.PEEK[] in the {messages}-message folder (median)", "ms", "time")
def imap_fetch_one(args, t):
    # A different message each time, spread over the folder, so that the
    # cost of one FETCH shows whether it grows with the folder.
    rng = random.Random(7)
    numbers = [rng.randint(1, args.messages) for _ in range(200)]
    c = imap_login(t.imap_port, t.big_user, args.password)
    try:
        c.sock.settimeout(600)
        c.send("s SELECT INBOX")
        c.tagged("s")
        times = []
        for i, n in enumerate(numbers):
            start = time.perf_counter()
            c.send("f%d FETCH %d (FLAGS BODY.PEEK[])" % (i, n))
            responses, _ = read_fetch(c, "f%d" % i)
            times.append(time.perf_counter() - start)
            if responses != 1:
                raise RuntimeError("FETCH %d gave %d responses" % (n, responses))
        return statistics.median(times[10:]) * 1000
    finally:
        imap_logout(c)


LARGE_SIZE = 50 * 1000 * 1000


def large_message():
    gen = Generator(99)
    head = (b"From: Big Sender <big@example.test>\r\nTo: client0@bench.test\r\nSubject: large\r\n"
            b"Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
            b"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n")
    body = bytearray()
    while len(body) < LARGE_SIZE - len(head):
        body += gen.b64
    return head + bytes(body[:LARGE_SIZE - len(head)])


def place_large_message(t):
    """The 50 MB message as the only message of client0's inbox."""
    if getattr(t, "large_placed", False):
        return
    data = large_message()
    if t.name == "ours":
        folder = find_file(os.path.join(t.home, "data", "POSTOFFICES", "Main", "MAILROOT"), "client0/Inbox")
        path = os.path.join(folder, "%032X.MAI" % 0xB16)
    else:
        folder = os.path.join(t.home, "mail", "client0", "Maildir", "cur")
        path = os.path.join(folder, "1700000000.MBIGP1.zvbench,S=%d,W=%d:2," % (len(data), len(data)))
    with open(path, "wb") as f:
        f.write(data)
    if t.name != "ours":
        os.chown(path, pwd.getpwnam("nobody").pw_uid, pwd.getpwnam("nobody").pw_gid)
    else:
        # The kept sessions selected this inbox before: its change flag
        # tells our store of the file, as a writer of the suite leaves it.
        with open(os.path.join(folder, "_CHANGE.DTY"), "w") as f:
            f.write("This file is a flag file that denotes that this folder has been changed")
    t.large_placed = True


def rss_kb(pids):
    """RSS in kB summed over pids (statm: a cheap read)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/statm" % pid) as f:
                total += int(f.read().split()[1])
        except OSError:
            pass
    return total * (os.sysconf("SC_PAGE_SIZE") // 1024)


def peak_during(t, work):
    """Runs work() with the servers' peak RSS (VmHWM) set back to their RSS
    first (clear_refs), so that the peak the kernel keeps is this work's;
    on a kernel that cannot reset the peak, RSS is sampled meanwhile (this
    client's sampling thread then competes with its reader).
    (work's result, peak RSS above the level before, in kB)."""
    pids = [pid for root in t.pids for pid in process_tree(root)]
    reset = True
    for pid in pids:
        try:
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")
        except OSError:
            reset = False
    before = memory_kb(t.pids)[0]
    peak = [before]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], rss_kb(pids))
            done.wait(0.005)

    sampler = None if reset else threading.Thread(target=sample)
    if sampler:
        sampler.start()
    try:
        result = work()
    finally:
        done.set()
        if sampler:
            sampler.join()
    high = 0
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        high += int(line.split()[1])
        except OSError:
            pass
    return result, max(peak[0], high) - before


@figure("IMAP FETCH 1 BODY.PEEK[] of one 50 MB message", "MB/s", "rate")
def imap_fetch_large(args, t):
    place_large_message(t)
    c = imap_login(t.imap_port, t.client_users[0], args.password)
    try:
        c.send("s SELECT INBOX")
        c.tagged("s")

        def work():
            start = time.perf_counter()
            c.send("f FETCH 1 BODY.PEEK[]")
            _, octets = read_fetch(c, "f")
            return octets, time.perf_counter() - start

        (octets, elapsed), peak = peak_during(t, work)
    finally:
        imap_logout(c)
    if octets != LARGE_SIZE:
        raise RuntimeError("the literal held %d bytes, not %d" % (octets, LARGE_SIZE))
    t.record("large_peak", peak)
    return octets / 1e6 / elapsed


@figure("server memory peak during the 50 MB FETCH (peak RSS, VmHWM, above the level before)", "kB", "memory",
        once=True)
def imap_fetch_large_memory(args, t):
    return t.recorded("large_peak")


@figure("server CPU time per POP3 session on the big mailbox (pop_sessions)", "us", "time", once=True)
def pop_session_cpu(args, t):
    return t.recorded("pop_cpu")


@figure("server CPU time per IMAP login session ({clients} clients)", "us", "time", once=True)
def imap_login_cpu(args, t):
    return t.recorded("login_cpu")


# ------------------------------------------------- flags, search, append

def imap_selected(t, password):
    """A session on the big mailbox with its INBOX selected."""
    c = imap_login(t.imap_port, t.big_user, password)
    c.sock.settimeout(600)
    c.send("s SELECT INBOX")
    if not c.tagged("s").startswith(b"s OK"):
        imap_logout(c)
        raise RuntimeError("SELECT INBOX refused")
    return c


def tagged_lines(c, tag):
    """The untagged lines up to the tagged reply, and that reply."""
    prefix = tag.encode() + b" "
    lines = []
    while True:
        text = c.line()
        if text.startswith(prefix):
            return lines, text
        lines.append(text)


@figure("IMAP UID STORE 1:* +FLAGS (\\Seen) over all {messages} messages (to its reply)", "ms", "time",
        write=True)
def imap_uid_store_all(args, t):
    c = imap_selected(t, args.password)
    try:
        # Each round starts from unread messages, with the writes of that
        # change over.
        c.send("r UID STORE 1:* -FLAGS.SILENT (\\Seen)")
        _, reply = tagged_lines(c, "r")
        if not reply.startswith(b"r OK"):
            raise RuntimeError("UID STORE -FLAGS: %r" % reply)
        writes_settled(t)
        start = time.monotonic()
        c.send("u UID STORE 1:* +FLAGS (\\Seen)")
        lines, reply = tagged_lines(c, "u")
        replied = time.monotonic()
        t.record("store_all_done", until_written(t, start, replied) * 1000)
    finally:
        imap_logout(c)
    fetched = sum(1 for l in lines if b" FETCH " in l[:24])
    if not reply.startswith(b"u OK") or fetched != args.messages:
        raise RuntimeError("UID STORE: %r, %d FETCH lines" % (reply, fetched))
    return (replied - start) * 1000


@figure("IMAP UID STORE 1:* +FLAGS (\\Seen), until the server's writes are done", "ms", "time", once=True,
        write=True)
def imap_uid_store_all_done(args, t):
    return t.recorded("store_all_done")


@figure("IMAP UID STORE of one message's flags in the {messages}-message folder (median)", "ms", "time",
        write=True)
def imap_uid_store_one(args, t):
    c = imap_selected(t, args.password)
    try:
        c.send("a UID SEARCH ALL")
        lines, reply = tagged_lines(c, "a")
        uids = [int(u) for l in lines if l.startswith(b"* SEARCH") for u in l.split()[2:]]
        if not reply.startswith(b"a OK") or len(uids) != args.messages:
            raise RuntimeError("UID SEARCH ALL: %r, %d UIDs" % (reply, len(uids)))
        # Each message is flagged and then unflagged again: every command
        # changes a flag (none finds it set already), and every round finds
        # the folder as the one before it.
        picked = random.Random(11).sample(uids, min(20, len(uids)))
        times = []
        for i in range(40):
            uid = picked[(i // 2) % len(picked)]
            start = time.monotonic()
            c.send("o%d UID STORE %d %sFLAGS (\\Flagged)" % (i, uid, "+" if i % 2 == 0 else "-"))
            lines, reply = tagged_lines(c, "o%d" % i)
            times.append(time.monotonic() - start)
            if not reply.startswith(b"o%d OK" % i):
                raise RuntimeError("UID STORE %d: %r %r" % (uid, reply, lines[:2]))
        return statistics.median(times) * 1000
    finally:
        imap_logout(c)


COPIED = 1000


@figure("IMAP COPY of 1,000 messages to another folder of the mailbox", "ms", "time", write=True)
def imap_copy_many(args, t):
    used = getattr(t, "copies_used", 0)
    t.copies_used = used + 1
    c = imap_selected(t, args.password)
    try:
        c.send("c CREATE Copies%d" % used)
        _, reply = tagged_lines(c, "c")
        if not reply.startswith(b"c OK"):
            raise RuntimeError("CREATE: %r" % reply)
        start = time.monotonic()
        copied = min(COPIED, args.messages)
        c.send("y COPY 1:%d Copies%d" % (copied, used))
        _, reply = tagged_lines(c, "y")
        elapsed = time.monotonic() - start
        if not reply.startswith(b"y OK"):
            raise RuntimeError("COPY: %r" % reply)
        c.send("t STATUS Copies%d (MESSAGES)" % used)
        lines, _ = tagged_lines(c, "t")
        if not any(("MESSAGES %d" % copied).encode() in l for l in lines):
            raise RuntimeError("the folder holds no %d messages after COPY: %r" % (copied, lines))
        return elapsed * 1000
    finally:
        imap_logout(c)


def imap_search(args, t, criteria, repeats):
    c = imap_selected(t, args.password)
    try:
        times = []
        for i in range(repeats + 1):
            start = time.perf_counter()
            c.send("q%d SEARCH %s" % (i, criteria))
            lines, reply = tagged_lines(c, "q%d" % i)
            elapsed = time.perf_counter() - start
            if not reply.startswith(b"q%d OK" % i) or not any(l.startswith(b"* SEARCH") for l in lines):
                raise RuntimeError("SEARCH %s: %r" % (criteria, reply))
            if i:  # the first one is the warm-up
                times.append(elapsed)
        found = [l for l in lines if l.startswith(b"* SEARCH")][0].split()[2:]
        t.record("search " + criteria, len(found))
        return statistics.median(times) * 1000
    finally:
        imap_logout(c)


@figure("IMAP SEARCH SUBJECT over {messages} messages (median)", "ms", "time")
def imap_search_subject(args, t):
    # A word of the generated subjects, so that about a tenth match.
    return imap_search(args, t, "SUBJECT report", 5)


@figure("IMAP SEARCH BODY of an absent word over {messages} messages", "ms", "time")
def imap_search_body(args, t):
    return imap_search(args, t, "BODY zvabsentword", 1)


@figure("IMAP SEARCH UNSEEN over {messages} messages (median)", "ms", "time")
def imap_search_unseen(args, t):
    return imap_search(args, t, "UNSEEN", 10)


@figure("IMAP SEARCH SINCE over {messages} messages, every one matching (median)", "ms", "time")
def imap_search_since(args, t):
    # A date before every message's internal date on both servers (ours
    # takes it from the message, the reference from its file), so both
    # look at each and answer every number.
    return imap_search(args, t, "SINCE 1-Jan-2000", 5)


def append_inbox(c, tag, data):
    """One APPEND of data to INBOX, flagged seen; the untagged lines of its reply."""
    c.send("%s APPEND INBOX (\\Seen) {%d}" % (tag, len(data)))
    if not c.line().startswith(b"+"):
        raise RuntimeError("APPEND: no continuation")
    c.sock.sendall(data + b"\r\n")
    lines, reply = tagged_lines(c, tag)
    if not reply.startswith(tag.encode() + b" OK"):
        raise RuntimeError("APPEND: %r" % reply)
    return lines


APPENDED_SELECTED = 50


@figure("IMAP APPEND into the selected {messages}-message INBOX (per message, of %d)" % APPENDED_SELECTED, "ms",
        "time", write=True)
def imap_append_selected(args, t):
    # A mailbox of its own each round: the big mailbox's messages dropped in
    # and selected (not timed), then messages appended to the folder the
    # client has selected, each announced to it with its command.
    used = getattr(t, "appends_selected_used", 0)
    t.appends_selected_used = used + 1
    user = [u for u in t.drop_users if u.startswith("appendsel")][used]
    drop_into(args, t, user)
    gen = Generator(args.seed + 11)
    messages = [gen.message(n) for n in range(APPENDED_SELECTED)]
    c = imap_login(t.imap_port, user, args.password)
    c.sock.settimeout(600)
    try:
        c.send("s SELECT INBOX")
        lines, reply = tagged_lines(c, "s")
        if not reply.startswith(b"s OK") or ("* %d EXISTS" % args.messages).encode() not in lines:
            raise RuntimeError("SELECT INBOX: %r %r" % (reply, lines[:8]))
        start = time.perf_counter()
        for i, data in enumerate(messages):
            lines = append_inbox(c, "p%d" % i, data)
            if ("* %d EXISTS" % (args.messages + i + 1)).encode() not in lines:
                raise RuntimeError("APPEND into the selected folder announced no EXISTS: %r" % lines[:4])
        return (time.perf_counter() - start) * 1000 / APPENDED_SELECTED
    finally:
        imap_logout(c)


@figure("IMAP APPEND of 1,000 messages, one client", "ms", "time", write=True)
def imap_append(args, t):
    gen = Generator(args.seed + 7)
    messages = [gen.message(n) for n in range(1000)]
    c = imap_login(t.imap_port, t.client_users[1], args.password)
    try:
        start = time.perf_counter()
        for i, data in enumerate(messages):
            append_inbox(c, "p%d" % i, data)
        return (time.perf_counter() - start) * 1000
    finally:
        imap_logout(c)


# ------------------------------------------------------------------- table

# The delivery figure lives in a file of its own.
import delivery_figure  # noqa: E402

delivery_figure.register(figure, sys.modules[__name__])


STRESS_SECONDS = 20


def imaptest_binary(args):
    """imaptest as scripts/imaptest.sh builds it beside the build's bin."""
    path = os.path.join(os.path.dirname(args.app_dir), "imaptest", "imaptest-release-2.3", "src", "imaptest")
    if not os.access(path, os.X_OK):
        raise RuntimeError("no imaptest at %s (scripts/imaptest.sh --build-only builds it)" % path)
    return path


def stress_mbox(args, work):
    path = os.path.join(work, "stress.mbox")
    if not os.path.exists(path):
        gen = Generator(args.seed + 23)
        with open(path, "wb") as f:
            for n in range(300):
                text = gen.message(n).replace(b"\r\n", b"\n").replace(b"\nFrom ", b"\n>From ")
                f.write(b"From sender@example.test  Mon Jan  1 10:00:00 2024\n" + text + b"\n")
    return path


@figure("imaptest stress, 10 clients, %d s, on a mailbox of its own (commands)" % STRESS_SECONDS, "commands/s",
        "rate", once=True)
def imaptest_stress(args, t):
    # imaptest's default mix (login, list, select, fetch, store, expunge,
    # append, logout) at 10 clients; the figure is its total of commands.
    user = [u for u in t.drop_users if u.startswith("stress")][0]
    mbox = stress_mbox(args, os.path.dirname(t.home))
    out = subprocess.run([imaptest_binary(args), "host=" + HOST, "port=%d" % t.imap_port, "user=" + user,
                          "pass=" + args.password, "mbox=" + mbox, "clients=10", "msgs=1000",
                          "secs=%d" % STRESS_SECONDS], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=STRESS_SECONDS + 300).stdout.decode(errors="replace")
    lines = out.splitlines()
    if "Totals:" not in [l.strip() for l in lines]:
        raise RuntimeError("imaptest printed no totals: %s" % out[-400:])
    after = lines[[l.strip() for l in lines].index("Totals:") + 1:]
    for line in after:
        fields = line.split()
        if fields and all(f.isdigit() for f in fields[:-1]) and fields[0].isdigit():
            counts = [int(f) for f in fields if f.isdigit()]
            errors = [l for l in lines if l.startswith("Error: ")]
            if errors:
                t.notes.append("imaptest stress: %d error reports, the first: %s" % (len(errors), errors[0][:300]))
            return sum(counts) / STRESS_SECONDS
    raise RuntimeError("imaptest totals not understood: %s" % "\n".join(after[:6]))


def peak_kb(roots):
    """Peak RSS (VmHWM) in kB summed over the process trees of roots."""
    peak = 0
    for root in roots:
        for pid in process_tree(root):
            try:
                with open("/proc/%d/status" % pid) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak += int(line.split()[1])
            except OSError:
                pass
    return peak


def _load_worker(port, user, password, queue):
    # Puts None when its session's work was done, else what went wrong: the
    # figure stops waiting for a session the server closed.
    try:
        c = imap_login(port, user, password)
        try:
            c.sock.settimeout(600)
            c.send("s SELECT INBOX")
            c.tagged("s")
            for tag, command in (("f", "FETCH 1:* (FLAGS UID RFC822.SIZE INTERNALDATE ENVELOPE BODYSTRUCTURE)"),
                                 ("q", "SEARCH SUBJECT report"), ("b", "FETCH 1:200 BODY.PEEK[]")):
                c.send("%s %s" % (tag, command))
                read_fetch(c, tag, 600)
        finally:
            try:
                imap_logout(c)
            except (OSError, ConnectionError):
                pass
        queue.put(None)
    except Exception as e:  # reported by the figure
        queue.put("%s: %s" % (type(e).__name__, e))


AFTER_LOAD_SECONDS = 20


@figure("server PSS after a load of 10 sessions on the big mailbox, %d s after every session ended"
        % AFTER_LOAD_SECONDS, "kB", "memory", once=True)
def imap_memory_after_load(args, t):
    # The load: 10 sessions at once, each selecting the big mailbox and
    # fetching its envelopes and structures, searching and fetching bodies.
    ctx = multiprocessing.get_context("fork")
    queue = ctx.Queue()
    workers = [ctx.Process(target=_load_worker, args=(t.imap_port, t.big_user, args.password, queue))
               for _ in range(10)]
    for w in workers:
        w.start()
    failures = [f for f in (queue.get(timeout=1200) for _ in workers) if f]
    for w in workers:
        w.join(10)
    if failures:
        raise RuntimeError("%d of %d load sessions failed, the first: %s" % (len(failures), len(workers),
                                                                            failures[0]))
    # Every session ended on both sides before the figure is taken, 20 s
    # went by without one, and the servers' memory has stopped moving.
    imap_logout(imap_login(t.imap_port, t.big_user, args.password))
    time.sleep(AFTER_LOAD_SECONDS)
    rss, pss = memory_settled(t)
    t.record("rss_after_load", rss)
    t.record("rss_peak", peak_kb(t.pids))
    return pss


def memory_settled(t, still=3.0, limit=30.0):
    """(RSS, PSS) of t's servers once their PSS has stayed within 1% for
    `still` seconds, or after `limit` seconds."""
    deadline = time.monotonic() + limit
    last = memory_kb(t.pids)
    since = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = memory_kb(t.pids)
        if abs(now[1] - last[1]) > last[1] / 100:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= still:
            return now
    return memory_kb(t.pids)


@figure("server RSS after that load (beside the PSS row)", "kB", "memory", once=True)
def imap_memory_after_load_rss(args, t):
    return t.recorded("rss_after_load")


@figure("server peak RSS over the whole run (VmHWM, summed over its processes)", "kB", "memory", once=True)
def imap_memory_peak(args, t):
    if not t.extra.get("rss_peak"):
        t.record("rss_peak", peak_kb(t.pids))
    return t.recorded("rss_peak")


@figure("server PSS when it started, idle (before any figure)", "kB", "memory", once=True)
def imap_memory_idle(args, t):
    return t.recorded("pss_idle")


@figure("server RSS when it started, idle (beside the PSS row)", "kB", "memory", once=True)
def imap_memory_idle_rss(args, t):
    return t.recorded("rss_idle")


def fmt(value):
    if value is None:
        return "failed"
    if value >= 100:
        return "{:,.0f}".format(value)
    if value >= 10:
        return "%.1f" % value
    return "%.2f" % value


def ratio(kind, ours, ref):
    if ours is None or ref is None or ours <= 0 or ref <= 0:
        return None
    return ref / ours if kind == "rate" else ours / ref


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", required=True, help="an empty folder for both installations")
    parser.add_argument("--app-dir", required=True, help="the build's bin folder")
    parser.add_argument("--pids-file", required=True, help="started server pids go here (for clean-up)")
    parser.add_argument("--messages", type=int, default=10000)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--client-processes", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--rounds", type=int, default=3, help="rounds of each repeatable figure")
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each timed loop")
    parser.add_argument("--retr-seconds", type=float, default=120.0, help="limit of the RETR figure")
    parser.add_argument("--reference-reuse", type=int, default=1000,
                        help="sessions one reference mail process serves (1: a process per session)")
    parser.add_argument("--serve", type=float, default=0,
                        help="set up and start both servers, print how to reach them, keep them up this long")
    parser.add_argument("--only", default="", help="comma-separated figure function names")
    parser.add_argument("--our-logs", action="store_true",
                        help="our services write their activity and W3C logs (both are off by default)")
    parser.add_argument("--cold", action="store_true",
                        help="also the cold-cache figures (drops the kernel's caches: a quiet machine only)")
    args = parser.parse_args()
    args.app_dir = os.path.abspath(args.app_dir)
    work = os.path.abspath(args.work)
    # 1,000 kept sessions need as many sockets here and in our servers.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 65536)), hard))

    ours, inbox = set_up_ours(args, work)
    ref, cur = set_up_reference(args, work)
    always, always_cur = set_up_reference(args, work, "reference, mail_fsync=always", "always")
    log("generating %d messages (seed %d)..." % (args.messages, args.seed))
    args.ours_inbox = inbox
    total = fill(args, inbox, (cur, always_cur))
    args.total_bytes = total
    log("  %.0f MB in all" % (total / 1e6))
    try:
        start_ours(args, ours)
        start_reference(args, ref)
        start_reference(args, always)
        for t in (ours, ref):
            wait_settled(t)
            rss, pss = memory_kb(t.pids)
            t.record("rss_idle", rss)
            t.record("pss_idle", pss)
        rows, spreads = measure(args, ours, ref, always)
        if rows is None:
            return 0
    finally:
        stop(ours)
        stop(ref)
        stop(always)
    report(args, total, ours, ref, rows, spreads, always)
    return 0


def measure(args, ours, ref, always):
    """Every figure (or those of --only) on both servers, a figure of writes
    also on the reference with mail_fsync=always; (rows, spreads), or
    (None, None) for --serve."""
    if args.serve > 0:
        # The servers stay up for profiling by hand; nothing is measured.
        for t in (ours, ref, always):
            print("%s: imap %d pop3 %d big mailbox %s clients %s..%s password %s pids %s home %s" % (
                t.name, t.imap_port, t.pop_port, t.big_user, t.client_users[0] if t.client_users else "-",
                t.client_users[-1] if t.client_users else "-", args.password,
                " ".join(map(str, t.pids)), t.home), flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        time.sleep(args.serve)
        return None, None

    only = set(filter(None, args.only.split(",")))
    rows = []
    spreads = []
    for title, unit, kind, once, fn, write, cold in FIGURES:
        if only and fn.__name__ not in only:
            continue
        if cold and not args.cold:
            continue
        title = title.format(clients=args.clients, messages=args.messages,
                             delivered="{:,}".format(delivery_figure.count(args)))
        targets = (ours, ref, always) if write else (ours, ref)
        samples = {t.name: [] for t in targets}
        for round_ in range(1 if once else args.rounds):
            for t in targets:
                log("%s: %s (round %d)..." % (t.name, title, round_ + 1))
                try:
                    samples[t.name].append(fn(args, t))
                except Exception as e:  # a figure that fails is reported, not fatal
                    t.notes.append("%s: %s" % (fn.__name__, e))
        values = [statistics.median(samples[t.name]) if samples.get(t.name) else None for t in (ours, ref, always)]
        for t in targets:
            if len(samples[t.name]) > 1:
                spreads.append("%s, %s: %s" % (fn.__name__, t.name, " ".join(fmt(v) for v in samples[t.name])))
        rows.append((title, unit, values[0], values[1], ratio(kind, values[0], values[1]), write, values[2],
                     ratio(kind, values[0], values[2])))
    return rows, spreads


def report(args, total, ours, ref, rows, spreads, always=None):
    if not rows:
        print("no figure matched --only %s" % args.only)
        return
    load = os.getloadavg()
    print()
    print("%d messages (%.0f MB, seed %d), %d clients, %d CPUs, load %.1f %.1f %.1f" % (
        args.messages, total / 1e6, args.seed, args.clients, os.cpu_count() or 0, *load))
    version = subprocess.run(["dovecot", "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    print("reference: dovecot %s, %s" % (version, "a new mail process per session" if args.reference_reuse == 1
                                         else "mail processes serve up to %d sessions each" % args.reference_reuse))
    print("reference fsync: mail_fsync = optimized (its default) in the reference column; the write rows also "
          "have a column of a second instance with mail_fsync = always; ours syncs every commit of a message or "
          "an index")
    print("delivery: ours through zvpoc working its queue, the reference through its LMTP service (one "
          "connection, a transaction per message); its dovecot-lda has a row of its own")
    print("memory: PSS summed over each server's processes (a shared page counted once); RSS rows beside them")
    print("ratio = ours/reference as a time ratio (for rates: reference rate / our rate): "
          "below 1.0 ours is better, above 1.0 ours is slower or bigger")
    print()
    width = max(len(r[0]) + len(r[1]) + 3 for r in rows)
    print("| %-*s | %12s | %12s | %6s | %12s | %6s |" % (width, "figure", "ours", "reference", "ratio",
                                                         "ref. always", "ratio"))
    print("|%s|%s|%s|%s|%s|%s|" % ("-" * (width + 2), "-" * 14, "-" * 14, "-" * 8, "-" * 14, "-" * 8))
    for title, unit, o, r, q, write, a, qa in rows:
        print("| %-*s | %12s | %12s | %6s | %12s | %6s |" % (
            width, "%s (%s)" % (title, unit), fmt(o), fmt(r), "-" if q is None else "%.2f" % q,
            fmt(a) if write else "", ("-" if qa is None else "%.2f" % qa) if write else ""))
    if spreads:
        print()
        print("each round (the table shows the median):")
        for line in spreads:
            print("  " + line)
    for t in (ours, ref, always):
        for note in t.notes if t else ():
            print("note (%s): %s" % (t.name, note))


if __name__ == "__main__":
    sys.exit(main())
