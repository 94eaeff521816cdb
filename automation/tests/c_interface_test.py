#!/usr/bin/env python3
"""The request protocol through the C interface AutomationRequest, from
Python's ctypes: registration by the component's own exports, creation by
ProgID with its working directory step, properties, a by-reference
argument, a non-ASCII round trip through the records' code page, errors
and a reply buffer that is too small.

Arguments: the application directory, the probe front's folder and the
folder of the front that offers host selection only."""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

APP_DIR, PROBE_DIR, BARE_DIR = sys.argv[1:4]
ROOT_KEY = "HKLM\\SOFTWARE\\Zelvane\\Zelvane"

home = tempfile.mkdtemp(prefix="automation-c-interface-")
for folder in ("registry", "run", "logs", "elsewhere", "empty"):
    os.makedirs(os.path.join(home, folder))
os.environ["ZELVANE_HOME"] = home
os.environ["ZELVANE_REGISTRY"] = os.path.join(home, "registry")
os.environ["ZELVANE_RUN_DIR"] = os.path.join(home, "run")
os.environ["ZELVANE_EVENT_LOG"] = os.path.join(home, "logs", "events.log")
PROBE_LOG = os.path.join(home, "probe.log")
os.environ["AUTOMATION_PROBE_LOG"] = PROBE_LOG

component = ctypes.CDLL(os.path.join(APP_DIR, "ZVAOPO.so"))
layer = ctypes.CDLL(os.path.join(APP_DIR, "ZVAUTOMATION.so"))
layer.AutomationRequest.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
layer.AutomationRequest.restype = ctypes.c_int
component.DllRegisterServer.restype = ctypes.c_int32
component.DllUnregisterServer.restype = ctypes.c_int32


def zvreg(*args):
    return subprocess.run([os.path.join(APP_DIR, "zvreg")] + list(args), capture_output=True, text=True)


def raw(request, size=65536):
    reply = ctypes.create_string_buffer(size)
    length = layer.AutomationRequest(request.encode("utf-8"), reply, size)
    return length, reply.value.decode("utf-8")


def ask(**request):
    length, text = raw(json.dumps(request))
    assert length == len(text.encode("utf-8")), (length, text)
    return json.loads(text)


def create(progid):
    reply = ask(op="create", progid=progid)
    assert "object" in reply, reply
    return reply["object"]


def probe_lines():
    with open(PROBE_LOG, "rb") as f:
        return f.read().decode("latin-1").splitlines()


class CInterface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        assert component.DllRegisterServer() == 0
        zvreg("set", ROOT_KEY, "Application Directory", PROBE_DIR)

    def setUp(self):
        open(PROBE_LOG, "w").close()
        zvreg("set", ROOT_KEY, "Application Directory", PROBE_DIR)

    def test_registration_writes_and_removes_the_class_keys(self):
        for progid in ("ZVAOPO.Postoffice", "ZVAOPO.Mailbox"):
            got = zvreg("get", "HKLM\\SOFTWARE\\Classes\\" + progid, "Library")
            self.assertEqual(got.returncode, 0)
            self.assertEqual(os.path.realpath(got.stdout.strip()), os.path.realpath(os.path.join(APP_DIR, "ZVAOPO.so")))
        self.assertEqual(component.DllUnregisterServer(), 0)
        try:
            self.assertEqual(zvreg("get", "HKLM\\SOFTWARE\\Classes\\ZVAOPO.Mailbox", "Library").returncode, 1)
            self.assertEqual(ask(op="create", progid="ZVAOPO.Mailbox")["error"]["number"], -2146827859)
        finally:
            self.assertEqual(component.DllRegisterServer(), 0)

    def test_creation_enters_the_application_directory_when_there_is_one(self):
        elsewhere = os.path.join(home, "elsewhere")
        for with_root_key in (True, False):
            with self.subTest(with_root_key=with_root_key):
                if not with_root_key:
                    zvreg("delete", ROOT_KEY, "Application Directory")
                os.chdir(elsewhere)
                for progid in ("ZVAOPO.Postoffice", "zvaopo.MAILBOX"):
                    os.chdir(elsewhere)
                    object_id = create(progid)
                    expected = PROBE_DIR if with_root_key else elsewhere
                    self.assertEqual(os.path.realpath(os.getcwd()), os.path.realpath(expected))
                    ask(op="release", object=object_id)

    def test_the_folder_methods_read_this_machines_registry_whatever_host_says(self):
        postoffice = create("ZVAOPO.Postoffice")
        ask(op="put", object=postoffice, name="Host", value="elsewhere")
        methods = ("GetMailRootDirectory", "GetConfigurationDirectory")
        for method in methods:
            self.assertEqual(ask(op="call", object=postoffice, name=method, args=[]), {"result": "", "byref": []})
        zvreg("set", ROOT_KEY + "\\Connectors\\SF", "Mail Root Directory", "/srv/mail root/\u00e9")
        zvreg("set", ROOT_KEY, "Configuration Directory", "/srv/config")
        try:
            self.assertEqual(ask(op="call", object=postoffice, name="getmailrootdirectory")["result"],
                             "/srv/mail root/\u00e9")
            self.assertEqual(ask(op="call", object=postoffice, name="GetConfigurationDirectory")["result"],
                             "/srv/config")
        finally:
            zvreg("delete", ROOT_KEY + "\\Connectors\\SF", "Mail Root Directory")
            zvreg("delete", ROOT_KEY, "Configuration Directory")
        # Neither asked the front anything.
        self.assertEqual(probe_lines(), [])

    def test_every_thread_uses_the_front_the_process_bound_first(self):
        mailbox = create("ZVAOPO.Mailbox")
        self.assertEqual(ask(op="call", object=mailbox, name="GetMailbox")["result"], 1)
        zvreg("set", ROOT_KEY, "Application Directory", BARE_DIR)
        replies = []

        def other_thread():
            # A session of its own: objects live in the thread that made them.
            replies.append(ask(op="get", object=mailbox, name="Mailbox")["error"]["number"])
            replies.append(ask(op="call", object=create("ZVAOPO.Mailbox"), name="GetMailbox"))

        worker = threading.Thread(target=other_thread)
        worker.start()
        worker.join()
        self.assertEqual(replies, [-2146827864, {"result": 1, "byref": []}])
        self.assertEqual(probe_lines()[-1].split(" ")[0], "MailboxGet")

    def test_the_positioned_read_hands_its_position_back(self):
        mailbox = create("ZVAOPO.Mailbox")
        self.assertEqual(ask(op="put", object=mailbox, name="Postoffice", value="Sales"), {})
        self.assertEqual(ask(op="call", object=mailbox, name="GetMailboxByPosition", args=[3]),
                         {"result": 1, "byref": [4]})
        self.assertEqual(ask(op="get", object=mailbox, name="Postoffice"), {"result": "SALES"})
        self.assertEqual(ask(op="call", object=mailbox, name="GetLength", args=[]), {"result": 0, "byref": []})
        self.assertEqual(ask(op="release", object=mailbox), {})

    def test_a_non_ascii_name_goes_through_windows_1252(self):
        mailbox = create("ZVAOPO.Mailbox")
        ask(op="put", object=mailbox, name="Mailbox", value="zo\u00eb \u20ac \u4e2d")
        self.assertEqual(ask(op="call", object=mailbox, name="GetMailbox")["result"], 1)
        self.assertEqual(ask(op="get", object=mailbox, name="Mailbox"), {"result": "ZO\u00eb \u20ac ?"})
        sent = bytes.fromhex(probe_lines()[-1].split(" ")[2])
        self.assertEqual(sent[128:136], b"zo\xeb \x80 ?\x00")
        self.assertEqual(sent[136:192], b" " * 56)

    def test_errors_carry_number_source_and_description(self):
        mailbox = create("ZVAOPO.Mailbox")
        cases = [
            (dict(op="create", progid="ZVAOPO.Unknown"), -2146827859, "Automation"),
            (dict(op="get", object=mailbox, name="Nothing"), -2146827850, "ZVAOPO.Mailbox"),
            (dict(op="put", object=mailbox, name="Status", value="on"), -2146828275, "ZVAOPO.Mailbox"),
            (dict(op="call", object=mailbox, name="SetPosition", args=[{"missing": True}]), -2146827839,
             "ZVAOPO.Mailbox"),
        ]
        for request, number, source in cases:
            with self.subTest(request=request):
                error = ask(**request)["error"]
                self.assertEqual(error["number"], number)
                self.assertEqual(error["source"], source)
                self.assertTrue(error["description"])

    # Runs first (tests run in name order): the front stays bound for the
    # life of the process once a call has found it.
    def test_a_missing_front_raises_and_the_object_stays_usable(self):
        zvreg("set", ROOT_KEY, "Application Directory", os.path.join(home, "empty"))
        mailbox = create("ZVAOPO.Mailbox")
        error = ask(op="call", object=mailbox, name="GetMailbox")["error"]
        self.assertEqual((error["number"], error["source"]), (-2146828240, "ZVAOPO.Mailbox"))
        self.assertEqual(ask(op="put", object=mailbox, name="Mailbox", value="anna"), {})
        self.assertEqual(ask(op="get", object=mailbox, name="Mailbox"), {"result": "anna"})
        zvreg("set", ROOT_KEY, "Application Directory", PROBE_DIR)
        self.assertEqual(ask(op="call", object=mailbox, name="GetMailbox")["result"], 1)

    def test_a_reply_too_long_for_the_buffer_is_not_cut(self):
        mailbox = create("ZVAOPO.Mailbox")
        ask(op="put", object=mailbox, name="RedirectAddress", value="r" * 400)
        request = json.dumps(dict(op="get", object=mailbox, name="RedirectAddress"))
        full_length, full = raw(request)
        self.assertEqual(json.loads(full), {"result": "r" * 400})
        length, text = raw(request, size=full_length)
        self.assertEqual((length, text), (-(full_length + 1), ""))


if __name__ == "__main__":
    try:
        unittest.main(argv=[sys.argv[0]], verbosity=2)
    finally:
        shutil.rmtree(home, ignore_errors=True)
