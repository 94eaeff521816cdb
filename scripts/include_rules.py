#!/usr/bin/env python3
"""Checks every #include "..." of the tree against scripts/include_rules.txt:
the layer order of the folders (a folder includes only its own layer and
those below), headers private to their owner folder, the public face of an
owner, and the exceptions allowed. Exits 1 and lists each include that
breaks a rule.

  include_rules.py [ROOT]     check the tree at ROOT (default: the checkout)
  include_rules.py --self-test  check that a small tree with known faults fails
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.cpp', '.h', '.c', '.cc', '.hpp')


class Rules:
    def __init__(self, path):
        self.rank = {}        # folder -> rank (lowest layer 0)
        self.tests_only = set()
        self.private = []     # (owner folder, header or folder prefix)
        self.faces = []       # (owner folder, the folder of its public face, ending in /)
        self.allowed = {}     # (source, header) -> line number in the rules
        rank = 0
        with open(path, encoding='utf-8') as rules:
            for number, line in enumerate(rules, 1):
                words = line.split('#', 1)[0].split()
                if not words:
                    continue
                kind, args = words[0], words[1:]
                if kind == 'layer' and args:
                    for folder in args:
                        if folder in self.rank:
                            raise SystemExit(f'{path}:{number}: {folder} has a layer already')
                        self.rank[folder] = rank
                    rank += 1
                elif kind == 'tests-only' and args:
                    self.tests_only.update(args)
                elif kind == 'private' and len(args) >= 2:
                    self.private.extend((args[0], header) for header in args[1:])
                elif kind == 'face' and len(args) == 2 and args[1].endswith('/') and \
                        args[1].startswith(args[0] + '/'):
                    self.faces.append((args[0], args[1]))
                elif kind == 'allow' and len(args) == 2:
                    self.allowed[(args[0], args[1])] = number
                else:
                    raise SystemExit(f'{path}:{number}: cannot read "{line.strip()}"')

    def excuse(self, source, header):
        """The allow line that lets source include header, or None."""
        def covers(pattern, path):
            return path == pattern or (pattern.endswith('/') and path.startswith(pattern))
        for allowed in self.allowed:
            if covers(allowed[0], source) and covers(allowed[1], header):
                return allowed
        return None

    def folder_of(self, path):
        """The longest listed folder that holds path, or None."""
        best = None
        for folder in self.rank:
            if (path == folder or path.startswith(folder + '/')) and (best is None or len(folder) > len(best)):
                best = folder
        return best


def is_test(path):
    parts = path.split('/')
    return 'tests' in parts[:-1] or parts[0] in ('bench', 'fuzz')


def sources(root):
    for directory, folders, files in os.walk(root):
        # Builds, version control and other hidden folders hold no sources of ours.
        folders[:] = sorted(f for f in folders if not f.startswith(('.', 'build')))
        for name in sorted(files):
            if name.endswith(SOURCES):
                full = os.path.join(directory, name)
                yield os.path.relpath(full, root).replace(os.sep, '/'), full


def check(root, rules):
    """The faults found, one line each, and the exceptions that were used."""
    faults, used, unplaced = [], set(), set()
    for path, full in sources(root):
        source_folder = rules.folder_of(path)
        if source_folder is None:
            top = path.split('/')[0]
            if '/' in path and top not in ('scripts', 'cmake'):
                unplaced.add(path.rsplit('/', 1)[0])
            continue
        with open(full, encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                header_folder = rules.folder_of(header)
                if header_folder is None:
                    continue  # beside the source, or not a folder of the suite
                fault = None
                for owner, private in rules.private:
                    inside = header == private or (private.endswith('/') and header.startswith(private))
                    if inside and not (path == owner or path.startswith(owner + '/')):
                        fault = f'private to {owner}/'
                        break
                for owner, face in rules.faces:
                    if fault is not None or not header.startswith(owner + '/') or header.startswith(face):
                        continue
                    if not path.startswith(owner + '/'):
                        fault = f'private to {owner}/ (others include {face})'
                    elif path.startswith(face) and path.endswith(('.h', '.hpp')):
                        fault = f'{face} shows no other header of {owner}/'
                if fault is None and header_folder in rules.tests_only:
                    # Test helpers serve the tests of every layer.
                    if not is_test(path) and header_folder != source_folder:
                        fault = f'{header_folder}/ is for tests only'
                elif fault is None and header_folder != source_folder and \
                        rules.rank[header_folder] >= rules.rank[source_folder]:
                    fault = f'{source_folder}/ is below {header_folder}/' \
                        if rules.rank[header_folder] > rules.rank[source_folder] \
                        else f'{source_folder}/ and {header_folder}/ are one layer'
                if fault is None:
                    continue
                excuse = rules.excuse(path, header)
                if excuse:
                    used.add(excuse)
                    continue
                faults.append(f'{path}:{number}: #include "{header}": {fault}')
    for folder in sorted(unplaced):
        faults.append(f'{folder}/: a folder with sources but no layer in the rules')
    return faults, used


def self_test():
    """A miniature tree with one fault of each kind must fail with exactly those."""
    files = {
        'rules.txt': 'layer low support\nlayer mid peer box\nlayer high\ntests-only support\n'
                     'private mid mid/own.h mid/inner/\nallow high/excused.cpp high/x.h\n'
                     'face box box/face/\n'
                     'allow low/tests/ mid/tests/\n',
        'low/a.h': '#include "mid/b.h"\n',                 # upward
        'mid/b.cpp': '#include "peer/c.h"\n#include "low/a.h"\n',  # a peer; then fine
        'mid/own.h': '', 'mid/inner/d.h': '', 'peer/c.h': '',
        'high/e.cpp': '#include "mid/own.h"\n#include "mid/inner/d.h"\n#include <vector>\n#include "e.h"\n',
        'high/f.cpp': '#include "support/s.h"\n',        # tests only
        'high/tests/g.cpp': '#include "support/s.h"\n#include "low/a.h"\n',
        'high/excused.cpp': '#include "high/x.h"\n',     # same folder: never a fault
        'support/s.h': '#include "support/t.h"\n', 'support/t.h': '',
        'low/tests/i.cpp': '#include "mid/tests/j.h"\n#include "support/s.h"\n',  # excused
        'low/tests/k.cpp': '#include "peer/c.h"\n',  # not excused
        'mid/tests/j.h': '',
        'box/face/p.h': '#include "box/face/q.h"\n#include "box/inside.h"\n',  # the face shows its inside
        'box/face/q.h': '', 'box/inside.h': '#include "box/face/p.h"\n',
        'box/face/p.cpp': '#include "box/inside.h"\n',  # its sources may
        'high/l.cpp': '#include "box/face/q.h"\n#include "box/inside.h"\n',
        'stray/h.cpp': '',                               # no layer
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)) or root, exist_ok=True)
            with open(os.path.join(root, name), 'w') as out:
                out.write(text)
        rules = Rules(os.path.join(root, 'rules.txt'))
        faults, _ = check(root, rules)
    expected = [
        'high/e.cpp:1: #include "mid/own.h": private to mid/',
        'high/e.cpp:2: #include "mid/inner/d.h": private to mid/',
        'high/f.cpp:1: #include "support/s.h": support/ is for tests only',
        'low/a.h:1: #include "mid/b.h": low/ is below mid/',
        'low/tests/k.cpp:1: #include "peer/c.h": low/ is below peer/',
        'mid/b.cpp:1: #include "peer/c.h": mid/ and peer/ are one layer',
        'box/face/p.h:2: #include "box/inside.h": box/face/ shows no other header of box/',
        'high/l.cpp:2: #include "box/inside.h": private to box/ (others include box/face/)',
        'stray/: a folder with sources but no layer in the rules',
    ]
    if sorted(faults) != sorted(expected):
        print('include_rules self-test: expected\n  ' + '\n  '.join(expected) + '\nfound\n  ' + '\n  '.join(faults))
        return 1
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if self_test() != 0:
        return 1
    rules_file = os.path.join(root, 'scripts', 'include_rules.txt')
    rules = Rules(rules_file)
    faults, used = check(root, rules)
    for source, header in sorted(set(rules.allowed) - used):
        print(f'{rules_file}:{rules.allowed[(source, header)]}: allow {source} {header} is no longer needed')
    if faults:
        print('Includes that break the layer order or an owner\'s privacy (fix them, or list a reasoned')
        print(f'exception in {rules_file}):')
        for fault in faults:
            print('  ' + fault)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
