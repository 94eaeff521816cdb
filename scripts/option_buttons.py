#!/usr/bin/env python3
"""The console's option groups and the names of their buttons, read from the
pages' control tables (.buttons of a ControlKind::Option row). Prints the
README's list; --check README.md fails when the README's list differs."""
import os
import pathlib
import re
import sys

ROW = re.compile(r'\{\.name = "(?P<group>[^"]+)", \.kind = ControlKind::Option,(?P<rest>.*?)(?=\{\.name = |\};)', re.S)
BUTTONS = re.compile(r'\.buttons = \{(?P<names>[^}]*)\}')
BEGIN = "<!-- option buttons: scripts/option_buttons.py -->"
END = "<!-- end of option buttons -->"


def sources(root):
    # Builds and hidden folders are never walked: tests running beside this
    # one make and remove folders in a build while it reads.
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(('.', 'build')))
        for name in sorted(files):
            if name.endswith(".cpp"):
                full = pathlib.Path(directory, name)
                yield full.relative_to(root).as_posix(), full


def groups(root):
    found = []
    for relative, path in sorted(sources(root)):
        if relative.startswith("platform/console/tests") or "/tests/" in relative:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for row in ROW.finditer(text):
            names = BUTTONS.search(row.group("rest"))
            buttons = re.findall(r'"([^"]+)"', names.group("names")) if names else []
            found.append((row.group("group"), buttons))
    return found


def listing(root):
    lines = []
    for group, buttons in groups(root):
        if buttons:
            line = "- `%s`: %s" % (group, ", ".join("`%s`" % b for b in buttons))
        else:
            line = "- `%s`: its entries' text only" % group
        if line not in lines:
            lines.append(line)
    return "\n".join([BEGIN] + sorted(lines, key=str.lower) + [END])


def main(argv):
    root = pathlib.Path(__file__).resolve().parent.parent
    wanted = listing(root)
    if len(argv) == 3 and argv[1] == "--check":
        text = pathlib.Path(argv[2]).read_text(encoding="utf-8")
        start, end = text.find(BEGIN), text.find(END)
        shown = text[start:end + len(END)] if start >= 0 and end > start else ""
        if shown != wanted:
            print("The README's list of option buttons differs from the pages; "
                  "run scripts/option_buttons.py and put its output in the README:\n" + wanted)
            return 1
        return 0
    print(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
