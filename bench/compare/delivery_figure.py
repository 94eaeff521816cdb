"""The delivery figures of the side-by-side benchmark: the same messages for
one mailbox, delivered by our postoffice connector (zvpoc working its queue)
and by the reference's LMTP service (one connection, a transaction per
message, as a transfer agent hands mail over); the reference's local
delivery agent (dovecot-lda started once per message) has a row of its own.
IDLE latency goes through the same paths: from a message's delivery (ours:
its file in the folder; the reference: the LMTP reply to its data) until
`* n EXISTS` reaches a client that idles on the folder. Registered by
compare.py.

Ours: the messages and their command files are written first (not timed);
zvpoc is started and has delivered a warm-up message to a mailbox of its own
(its start-up is not timed, as the reference's LMTP service is up already);
the clock runs from the moment the command files are renamed into
SF/Outgoing until the queue is empty. The connector's pause after each claim
(`Post Delivery Thread Creation Delay`, 50 ms by default) is set to 0 here;
bench/poc_delivery_bench reports its cost on its own.
"""

import os
import pwd
import select
import shutil
import smtplib
import statistics
import subprocess
import time

MAILBOX = "delivery"
FULL_MAILBOX = "deliverybig"
IDLE_MAILBOX = "idle0"
WARM_MAILBOX = "deliverywarm"  # what zvpoc delivers before a figure's clock starts
SENDER = "sender@remote.test"
LDA = "/usr/lib/dovecot/dovecot-lda"
DELIVERED = 10000  # messages of each delivery figure (fewer when --messages is smaller)
LDA_DELIVERED = 1000
STRETCH = 1000  # the first and the last this many of a delivery are timed on their own
IDLE_SAMPLES = 15


def register(figure, c):
    @figure("delivery of {delivered} queued messages into an empty mailbox (ours: zvpoc, pause after each "
            "claim 0 ms; reference: LMTP)", "messages/s", "rate", once=True, write=True)
    def delivery_into_mailbox(args, t):
        rate, first, last = deliver(args, t, c, MAILBOX, count(args))
        t.record("delivery_rate", rate)
        t.record("delivery_first", first)
        t.record("delivery_last", last)
        return rate

    @figure("  its first %d messages (an empty folder)" % STRETCH, "messages/s", "rate", once=True, write=True)
    def delivery_first(args, t):
        return t.recorded("delivery_first")

    @figure("  its last %d messages (the folder grown to {delivered})" % STRETCH, "messages/s", "rate", once=True,
            write=True)
    def delivery_last(args, t):
        return t.recorded("delivery_last")

    @figure("delivery of {delivered} queued messages into a folder already holding {messages}", "messages/s",
            "rate", once=True, write=True)
    def delivery_into_full_folder(args, t):
        user = [u for u in t.drop_users if u.split("@")[0] == FULL_MAILBOX][0]
        c.drop_into(args, t, user)
        c.select_once(t, user, args.password, args.messages)
        return deliver(args, t, c, FULL_MAILBOX, count(args), already=args.messages)[0]

    @figure("delivery, reference through dovecot-lda (a process per message, %d messages); ours as above"
            % LDA_DELIVERED, "messages/s", "rate", once=True)
    def delivery_lda(args, t):
        return t.recorded("delivery_rate") if t.name == "ours" else lda(args, t, c, LDA_DELIVERED)

    @figure("IMAP IDLE: a message delivered until `* n EXISTS` (median of %d)" % IDLE_SAMPLES, "ms", "time",
            once=True)
    def imap_idle_latency(args, t):
        times = idle_latency(args, t, c)
        t.record("idle_max", max(times))
        return statistics.median(times)

    @figure("IMAP IDLE: the slowest of those", "ms", "time", once=True)
    def imap_idle_latency_max(args, t):
        return t.recorded("idle_max")


def count(args):
    return min(DELIVERED, args.messages)


def messages(args, c, n):
    gen = c.Generator(args.seed)
    for i in range(n):
        yield "%032X.MAI" % (i + 1), gen.message(i)


def stretch_rates(progress, total):
    """From (time, delivered so far) samples starting at (start, 0): the rate
    over the first and over the last STRETCH messages."""
    first_at = next(t for t, done in progress if done >= min(STRETCH, total))
    last_from = next(t for t, done in progress if done >= total - STRETCH)
    end = progress[-1][0]
    start = progress[0][0]
    return (min(STRETCH, total) / max(first_at - start, 1e-6),
            min(STRETCH, total) / max(end - last_from, 1e-6))


class OurQueue:
    """zvpoc working the postoffice queue of our installation."""

    def __init__(self, args, t, c):
        self.args, self.t, self.c = args, t, c
        root = "HKLM\\SOFTWARE\\Zelvane\\Zelvane"
        zvreg = os.path.join(args.app_dir, "zvreg")
        if not getattr(t, "delivery_ready", False):
            config = os.path.join(t.home, "config")
            with open(c.find_file(config, "POSTOFFICES/Main/MAILBOX.TAB"), "ab") as f:
                for mailbox in (MAILBOX, WARM_MAILBOX):
                    f.write(("\r\n%s\t1\t-1\t0\t" % mailbox).encode())
            c.run_quiet([zvreg, "set", root + "\\CONNECTORS\\SF", "Post Delivery Thread Creation Delay", "0",
                         "--type", "dword"], t.env)
            t.delivery_ready = True
        self.queue = os.path.join(c.find_file(t.home, "queues"), "SF", "Outgoing")
        self.staging = os.path.join(t.home, "delivery-staging")
        shutil.rmtree(self.staging, ignore_errors=True)
        os.makedirs(os.path.join(self.queue, "Messages"), exist_ok=True)
        os.makedirs(self.staging)
        self.p = None

    def stage(self, mailbox, name, data):
        with open(os.path.join(self.queue, "Messages", name), "wb") as f:
            f.write(data)
        with open(os.path.join(self.staging, name), "wb") as f:
            f.write(("Recipients=[SF:Main/%s]\r\nSender=[SMTP:%s]\r\nRetries=0\r\nNextSendTime=0\r\n"
                     "TimeAcquired=0\r\nMessageID=%s\r\nPriority=Normal\r\nStatus=Unsent\r\n"
                     % (mailbox, SENDER, name)).encode())

    def release(self, name):
        os.rename(os.path.join(self.staging, name), os.path.join(self.queue, name))

    def waiting(self):
        return sum(1 for n in os.listdir(self.queue) if n.endswith(".MAI"))

    def start(self):
        # The clock starts once the collector works its queue, as the
        # reference's LMTP service is up before its clock starts: a message
        # to a mailbox of its own is delivered first.
        out = open(os.path.join(self.t.home, "logs", "zvpoc.out"), "ab")
        self.p = subprocess.Popen([os.path.join(self.args.app_dir, "zvpoc"), "-debug"], env=self.t.env,
                                  stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.c.record_pid(self.args, self.p.pid)
        self.warmed = getattr(self, "warmed", 0) + 1
        name = "W%031X.MAI" % (os.getpid() * 1000 + self.warmed)
        os.makedirs(inbox_of(self.t, self.c, WARM_MAILBOX), exist_ok=True)
        self.stage(WARM_MAILBOX, name, b"Subject: warm-up\r\n\r\nwarm-up\r\n")
        self.release(name)
        deadline = time.monotonic() + 120
        while os.path.exists(os.path.join(self.queue, name)):
            self.check(deadline)
            time.sleep(0.02)

    def check(self, deadline):
        if self.p.poll() is not None or time.monotonic() > deadline:
            raise RuntimeError("zvpoc ended or stalled; see %s/logs/zvpoc.out" % self.t.home)

    def stop(self):
        if self.p is not None:
            self.p.terminate()
            self.p.wait(30)


def inbox_of(t, c, mailbox):
    return os.path.join(t.home, "data", "POSTOFFICES", "Main", "MAILROOT", mailbox, "Inbox")


def deliver(args, t, c, mailbox, n, already=0):
    """n messages into mailbox: (messages/s, first-stretch rate, last-stretch rate)."""
    if t.name == "ours":
        return deliver_ours(args, t, c, mailbox, n, already)
    return deliver_reference(args, t, c, mailbox, n, already)


def deliver_ours(args, t, c, mailbox, n, already):
    q = OurQueue(args, t, c)
    inbox = inbox_of(t, c, mailbox)
    if not already:
        shutil.rmtree(os.path.dirname(inbox), ignore_errors=True)
        os.makedirs(inbox)
    names = []
    for name, data in messages(args, c, n):
        name = "D" + name[1:]  # never the name of a message dropped in
        q.stage(mailbox, name, data)
        names.append(name)
    q.start()
    try:
        start = time.monotonic()
        for name in names:
            q.release(name)
        progress = [(start, 0)]
        deadline = time.monotonic() + 3600
        while True:
            left = q.waiting()
            progress.append((time.monotonic(), n - left))
            if left == 0:
                break
            q.check(deadline)
            time.sleep(0.02)
        elapsed = progress[-1][0] - start
    finally:
        q.stop()
    delivered = len([x for x in os.listdir(inbox) if x.endswith(".MAI")])
    if delivered != n + already:
        raise RuntimeError("%d of %d messages in the mailbox" % (delivered, n + already))
    return (n / elapsed,) + stretch_rates(progress, n)


def reference_maildir(t, mailbox, fresh):
    nobody = pwd.getpwnam("nobody")
    maildir = os.path.join(t.home, "mail", mailbox)
    if fresh:
        shutil.rmtree(maildir, ignore_errors=True)
        for sub in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(maildir, "Maildir", sub))
        for dirpath, _, _ in os.walk(maildir):
            os.chown(dirpath, nobody.pw_uid, nobody.pw_gid)
    return maildir


def lmtp(t):
    conn = smtplib.LMTP("127.0.0.1", t.lmtp_port, timeout=60)
    code, _ = conn.ehlo("bench.test")
    if code != 250:
        raise RuntimeError("LMTP LHLO refused: %d" % code)
    return conn


def deliver_reference(args, t, c, mailbox, n, already):
    maildir = reference_maildir(t, mailbox, not already)
    data = [d for _, d in messages(args, c, n)]
    conn = lmtp(t)
    try:
        start = time.monotonic()
        progress = [(start, 0)]
        for i, d in enumerate(data):
            refused = conn.sendmail(SENDER, [mailbox], d)
            if refused:
                raise RuntimeError("LMTP refused: %r" % refused)
            progress.append((time.monotonic(), i + 1))
        elapsed = progress[-1][0] - start
    finally:
        conn.quit()
    delivered = sum(len(os.listdir(os.path.join(maildir, "Maildir", sub))) for sub in ("new", "cur"))
    if delivered != n + already:
        raise RuntimeError("%d of %d messages in the maildir" % (delivered, n + already))
    return (n / elapsed,) + stretch_rates(progress, n)


def lda(args, t, c, n):
    if not os.access(LDA, os.X_OK):
        raise RuntimeError("%s is missing" % LDA)
    maildir = reference_maildir(t, MAILBOX, True)
    staging = os.path.join(t.home, "delivery-staging")
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    files = []
    for name, data in messages(args, c, n):
        path = os.path.join(staging, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append(path)
    conf = os.path.join(t.home, "dovecot.conf")
    start = time.monotonic()
    for path in files:
        with open(path, "rb") as f:
            r = subprocess.run([LDA, "-c", conf, "-d", MAILBOX, "-f", SENDER], stdin=f,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise RuntimeError("dovecot-lda failed (%d): %s" % (r.returncode, r.stdout.decode(errors="replace")))
    elapsed = time.monotonic() - start
    delivered = sum(len(os.listdir(os.path.join(maildir, "Maildir", sub))) for sub in ("new", "cur"))
    if delivered != n:
        raise RuntimeError("%d of %d messages in the maildir" % (delivered, n))
    return n / elapsed


def wait_exists(conn, want, deadline):
    """Reads the idling session until `* want EXISTS`; the time it came."""
    line = ("* %d EXISTS" % want).encode()
    while True:
        while b"\r\n" not in conn.buf:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([conn.sock], [], [], left)[0]:
                raise RuntimeError("no %r within the time limit" % line)
            conn._more()
        if conn.line() == line:
            return time.monotonic()


def delivered_into(folder, count, deadline):
    """Waits until folder holds count message files; the time it did."""
    while True:
        if sum(1 for n in os.listdir(folder) if n.upper().endswith(".MAI")) >= count:
            return time.monotonic()
        if time.monotonic() > deadline:
            raise RuntimeError("the message did not reach %s" % folder)
        time.sleep(0.001)


def idle_latency(args, t, c):
    """ms from the delivery of each message (ours: its file in the folder,
    which zvpoc took from the queue; the reference: the LMTP reply to its
    data) until the idling session is told of it."""
    user = [u for u in t.drop_users if u.split("@")[0] == IDLE_MAILBOX][0]
    mailbox = user.split("@")[0]
    samples = list(messages(args, c, IDLE_SAMPLES))
    q = conn = None
    if t.name == "ours":
        q = OurQueue(args, t, c)
        for name, data in samples:
            q.stage(mailbox, "C" + name[1:], data)
        q.start()
    else:
        conn = lmtp(t)
    s = c.imap_login(t.imap_port, user, args.password)
    try:
        s.send("s SELECT INBOX")
        lines, reply = c.tagged_lines(s, "s")
        exists = [int(l.split()[1]) for l in lines if l.endswith(b" EXISTS")][0]
        s.send("i IDLE")
        if not s.line().startswith(b"+"):
            raise RuntimeError("IDLE: no continuation")
        times = []
        inbox = inbox_of(t, c, mailbox) if q else None
        for i, (name, data) in enumerate(samples):
            if q:
                q.release("C" + name[1:])
                start = delivered_into(inbox, exists + i + 1, time.monotonic() + 60)
            else:
                refused = conn.sendmail(SENDER, [mailbox], data)
                start = time.monotonic()
                if refused:
                    raise RuntimeError("LMTP refused: %r" % refused)
            told = wait_exists(s, exists + i + 1, start + 60)
            times.append((told - start) * 1000)
        s.send("DONE")
        c.tagged_lines(s, "i")
        return times
    finally:
        c.imap_logout(s)
        if q:
            q.stop()
        if conn:
            conn.quit()
