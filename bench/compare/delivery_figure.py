"""The delivery figure of the side-by-side benchmark: the same messages
queued for one mailbox, delivered by our postoffice connector (zvpoc working
its queue) and by the reference's local delivery agent (dovecot-lda started
once per message, as a transfer agent runs it). Registered by compare.py.

Ours: the messages and their command files are written first (not timed);
the clock runs from the moment the command files are renamed into
SF/Outgoing until the queue is empty. The connector's pause after each claim
(`Post Delivery Thread Creation Delay`, 50 ms by default) is set to 0 here;
bench/poc_delivery_bench reports its cost on its own. The reference: the
clock runs over the loop of dovecot-lda processes.
"""

import os
import pwd
import shutil
import subprocess
import time

MAILBOX = "delivery"
SENDER = "sender@remote.test"
LDA = "/usr/lib/dovecot/dovecot-lda"


def register(figure, c):
    @figure("delivery of {messages} queued messages into one mailbox (ours: pause after each claim 0 ms)",
            "messages/s", "rate", once=True)
    def delivery_into_mailbox(args, t):
        return ours(args, t, c) if t.name == "ours" else reference(args, t, c)


def messages(args, c):
    gen = c.Generator(args.seed)
    for n in range(args.messages):
        yield "%032X.MAI" % (n + 1), gen.message(n)


def ours(args, t, c):
    root = "HKLM\\SOFTWARE\\Zelvane\\Zelvane"
    zvreg = os.path.join(args.app_dir, "zvreg")
    config = os.path.join(t.home, "config")
    mailroot = os.path.join(t.home, "data", "POSTOFFICES", "Main", "MAILROOT")
    if not getattr(t, "delivery_ready", False):
        with open(c.find_file(config, "POSTOFFICES/Main/MAILBOX.TAB"), "ab") as f:
            f.write(("\r\n%s\t1\t-1\t0\t" % MAILBOX).encode())
        c.run_quiet([zvreg, "set", root + "\\CONNECTORS\\SF", "Post Delivery Thread Creation Delay", "0",
                     "--type", "dword"], t.env)
        t.delivery_ready = True
    inbox = os.path.join(mailroot, MAILBOX, "Inbox")
    shutil.rmtree(os.path.join(mailroot, MAILBOX), ignore_errors=True)
    os.makedirs(inbox)
    queue = os.path.join(c.find_file(t.home, "queues"), "SF", "Outgoing")
    staging = os.path.join(t.home, "delivery-staging")
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(os.path.join(queue, "Messages"), exist_ok=True)
    os.makedirs(staging)
    names = []
    for name, data in messages(args, c):
        with open(os.path.join(queue, "Messages", name), "wb") as f:
            f.write(data)
        with open(os.path.join(staging, name), "wb") as f:
            f.write(("Recipients=[SF:Main/%s]\r\nSender=[SMTP:%s]\r\nRetries=0\r\nNextSendTime=0\r\n"
                     "TimeAcquired=0\r\nMessageID=%s\r\nPriority=Normal\r\nStatus=Unsent\r\n"
                     % (MAILBOX, SENDER, name)).encode())
        names.append(name)
    out = open(os.path.join(t.home, "logs", "zvpoc.out"), "wb")
    p = subprocess.Popen([os.path.join(args.app_dir, "zvpoc"), "-debug"], env=t.env, stdout=out,
                         stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    c.record_pid(args, p.pid)
    try:
        time.sleep(1.5)  # the collector is sweeping its (empty) queue by now
        start = time.perf_counter()
        for name in names:
            os.rename(os.path.join(staging, name), os.path.join(queue, name))
        deadline = time.monotonic() + 3600
        while any(n.endswith(".MAI") for n in os.listdir(queue)):
            if p.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("zvpoc ended or stalled; see %s/logs/zvpoc.out" % t.home)
            time.sleep(0.02)
        elapsed = time.perf_counter() - start
    finally:
        p.terminate()
        p.wait(30)
    delivered = len([n for n in os.listdir(inbox) if n.endswith(".MAI")])
    if delivered != args.messages:
        raise RuntimeError("%d of %d messages in the mailbox" % (delivered, args.messages))
    return args.messages / elapsed


def reference(args, t, c):
    if not os.access(LDA, os.X_OK):
        raise RuntimeError("%s is missing" % LDA)
    nobody = pwd.getpwnam("nobody")
    if not getattr(t, "delivery_ready", False):
        with open(os.path.join(t.home, "users"), "a") as f:
            f.write("%s:{PLAIN}%s\n" % (MAILBOX, args.password))
        t.delivery_ready = True
    maildir = os.path.join(t.home, "mail", MAILBOX)
    shutil.rmtree(maildir, ignore_errors=True)
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(maildir, "Maildir", sub))
    for dirpath, _, _ in os.walk(maildir):
        os.chown(dirpath, nobody.pw_uid, nobody.pw_gid)
    staging = os.path.join(t.home, "delivery-staging")
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    files = []
    for name, data in messages(args, c):
        path = os.path.join(staging, name)
        with open(path, "wb") as f:
            f.write(data)
        files.append(path)
    conf = os.path.join(t.home, "dovecot.conf")
    start = time.perf_counter()
    for path in files:
        with open(path, "rb") as f:
            r = subprocess.run([LDA, "-c", conf, "-d", MAILBOX, "-f", SENDER], stdin=f,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if r.returncode != 0:
            raise RuntimeError("dovecot-lda failed (%d): %s" % (r.returncode, r.stdout.decode(errors="replace")))
    elapsed = time.perf_counter() - start
    delivered = sum(len(os.listdir(os.path.join(maildir, "Maildir", sub))) for sub in ("new", "cur"))
    if delivered != args.messages:
        raise RuntimeError("%d of %d messages in the maildir" % (delivered, args.messages))
    return args.messages / elapsed
