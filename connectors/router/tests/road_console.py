"""Makes a domain of a postoffice, with an alias of it for each of the
postoffice's mailboxes, through `zelvane-admin script`, as an administrator
would: road_console.py ZELVANE_ADMIN POSTOFFICE DOMAIN POSTMASTER.
Prints each request and reply; exits 0 once the sheet was applied."""
import json
import subprocess
import sys

admin, postoffice, domain, postmaster = sys.argv[1:5]
console = subprocess.Popen([admin, "script"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def ask(request):
    line = json.dumps(request)
    print(">", line, flush=True)
    console.stdin.write(line + "\n")
    console.stdin.flush()
    while True:
        answer = console.stdout.readline()
        if not answer:
            sys.exit("zelvane-admin ended")
        if answer.startswith("{"):
            print("<", answer.strip(), flush=True)
            return json.loads(answer)


def child(path, name):
    for node in ask({"do": "expand", "path": path}).get("children", []):
        if node["name"] == name or (name is None and node["name"]):
            return path + [node["name"]]
    sys.exit("no %s below %s" % (name, path))


root = [ask({"do": "tree"})["nodes"][0]["name"]]
machine = child(root, None)
domains = child(child(child(machine, "Post Offices"), postoffice), "Domains")
ask({"do": "select", "path": domains})
sheet = ask({"do": "click", "item": "mnuDomainAdd", "path": domains})["sheet"]["id"]
ask({"do": "page", "sheet": sheet, "page": "General"})
ask({"do": "set", "sheet": sheet, "page": "General", "control": "txtDomainName", "value": domain})
ask({"do": "set", "sheet": sheet, "page": "General", "control": "cboPostmaster", "value": postmaster})
done = ask({"do": "ok", "sheet": sheet, "answers": ["yes"]})
console.stdin.close()
console.wait()
sys.exit(0 if done.get("applied") else "the domain sheet was not applied")
