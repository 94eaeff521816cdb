"""Checks a notice the way a strict receiver reads it: notice_check.py
FILE parses the message with Python's email package under policy.strict and
prints, and exits 1 for, every fault of its From, To, Date and Message-ID:
a defect, an address without a domain, a Message-ID without one."""
import email
import email.policy
import re
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
faults = []
try:
    message = email.message_from_bytes(data, policy=email.policy.strict)
    for name in ("From", "To", "Date", "Message-ID"):
        header = message[name]
        if header is None:
            faults.append("no %s" % name)
            continue
        if header.defects:
            faults.append("%s %r: %s" % (name, str(header), header.defects))
        for address in getattr(header, "addresses", ()):
            if not address.domain:
                faults.append("%s %r has no domain" % (name, str(header)))
    if message["Message-ID"] is not None and not re.fullmatch(r"<[^@<>\s]+@[^@<>\s]+>", str(message["Message-ID"])):
        faults.append("Message-ID %r is not <id@domain>" % str(message["Message-ID"]))
except Exception as error:  # strict parsing raises on the first defect
    faults.append("%s: %s" % (type(error).__name__, error))
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
