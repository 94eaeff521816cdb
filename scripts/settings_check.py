#!/usr/bin/env python3
"""Checks that every registry setting is spelt only in its declaration
(common/settings/tables/*.inc): a string literal of product code (not tests,
benchmarks or test support) that is the name of a declared setting fails,
unless scripts/settings_check.txt allows it with a reason. The names of
several words are looked for everywhere; a one-word name (Enabled, Status)
only where it is handed to a registry reader or writer.

  settings_check.py [ROOT]       check the tree at ROOT (default: the checkout)
  settings_check.py --self-test  check that a small tree with known faults fails
"""
import os
import re
import sys
import tempfile

DECLARATION = re.compile(r'^\s*ZV_(?:NUMBER|TEXT)\(\s*\w+\s*,\s*"((?:[^"\\]|\\.)*)"')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A literal handed to a registry call as the value's name: the literal right
# after the key argument of the readers and writers the tree has.
REGISTRY_CALL = re.compile(
    r'\b(?:ReadRegistry\w*|WriteRegistry\w*|ReadUserRegistry\w*|WriteUserRegistry\w*|'
    r'get(?:String|Dword|Value)|set(?:String|Dword|Value)|deleteValue|readDword|readText|readString|'
    r'[GgSs]et(?:DWORD|String)Value|Registry(?:Text|Number|Dword|String)|service(?:Dword|String)|'
    r'(?:set)?(?:Number|Text)|number|text)'
    r'\s*\([^;()]*?,\s*"((?:[^"\\\n]|\\.)*)"')
SOURCES = ('.cpp', '.h', '.inc')


def declared_names(root):
    names = {}
    folder = os.path.join(root, 'common', 'settings', 'tables')
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith('.inc'):
            continue
        with open(os.path.join(folder, name), encoding='utf-8') as table:
            for line in table:
                found = DECLARATION.match(line)
                if found:
                    names.setdefault(found.group(1).lower(), found.group(1))
    return names


def is_product(path):
    parts = path.split('/')
    if 'tests' in parts[:-1] or parts[0] in ('bench', 'testsupport', 'fuzz'):
        return False
    return not path.startswith('common/settings/')


def sources(root):
    for directory, folders, files in os.walk(root):
        folders[:] = sorted(f for f in folders if not f.startswith(('.', 'build')))
        for name in sorted(files):
            if name.endswith(SOURCES):
                full = os.path.join(directory, name)
                yield os.path.relpath(full, root).replace(os.sep, '/'), full


def allowed(root):
    """(file, name) pairs the exceptions file lets stand."""
    pairs = set()
    path = os.path.join(root, 'scripts', 'settings_check.txt')
    if not os.path.exists(path):
        return pairs
    with open(path, encoding='utf-8') as rules:
        for number, line in enumerate(rules, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            found = re.match(r'allow\s+(\S+)\s+"([^"]+)"$', text)
            if not found:
                raise SystemExit(f'{path}:{number}: cannot read "{line.strip()}"')
            pairs.add((found.group(1), found.group(2).lower()))
    return pairs


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def check(root):
    names = declared_names(root)
    exceptions = allowed(root)
    faults = []
    for path, full in sources(root):
        if not is_product(path):
            continue
        with open(full, encoding='utf-8', errors='replace') as source:
            text = strip_comments(source.read())
        for number, line in enumerate(text.split('\n'), 1):
            spelt = set()
            for literal in LITERAL.findall(line):
                key = literal.lower()
                if key in names and ' ' in key:
                    spelt.add(key)
            for literal in REGISTRY_CALL.findall(line):
                if literal.lower() in names:
                    spelt.add(literal.lower())
            for key in sorted(spelt):
                if (path, key) in exceptions or ('*', key) in exceptions:
                    continue
                faults.append(f'{path}:{number}: "{names[key]}" is spelt outside its declaration')
    return faults


def self_test():
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'common', 'settings', 'tables'))
        os.makedirs(os.path.join(root, 'services', 'x', 'tests'))
        with open(os.path.join(root, 'common', 'settings', 'tables', 'x.inc'), 'w') as table:
            table.write('ZV_NUMBER(ListenPort, "Listen Port", 143)\nZV_NUMBER(Enabled, "Enabled", 0)\n')
        files = {
            'services/x/bad.cpp': 'int a = Read("Listen Port");\nint b = ReadRegistryDword(kKey, "Enabled", &v);\n'
                                  'int c = registry.GetDWORDValue(key, "Enabled", 0, host);\n',
            'services/x/good.cpp': 'int a = read(x::ListenPort); // "Listen Port"\nconst char* label = "Enabled";\n'
                                   'record.setNumber("Enabled", 1);\n',
            'services/x/tests/t.cpp': 'set("Listen Port", 1);\n',
        }
        for name, text in files.items():
            with open(os.path.join(root, name), 'w') as source:
                source.write(text)
        faults = check(root)
        expected = ['services/x/bad.cpp:1: "Listen Port" is spelt outside its declaration',
                    'services/x/bad.cpp:2: "Enabled" is spelt outside its declaration',
                    'services/x/bad.cpp:3: "Enabled" is spelt outside its declaration']
        if faults != expected:
            print('self-test failed:', faults)
            return 1
    print('self-test passed')
    return 0


def main(argv):
    if len(argv) > 1 and argv[1] == '--self-test':
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} setting names spelt outside common/settings/tables '
              '(use the declaration, or allow the spelling in scripts/settings_check.txt with a reason)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
