#!/usr/bin/env python3
"""Splits source files into unity batches of at most N files per folder.

Files whose file-local names (anonymous-namespace and static declarations,
macros) clash go to different batches, so each batch compiles as one
translation unit. Prints one batch per line: its files separated by '|',
each followed by ':' and the macros it defines, which the batch undefines
after it.

usage: unity_batches.py ROOT N FILE...
"""
import os
import re
import sys

COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
RAW_STRING = re.compile(r'R"(\w*)\((.*?)\)\1"', re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
DEFINE = re.compile(r'^\s*#\s*define\s+(\w+)', re.M)
PREPROCESSOR = re.compile(r'^\s*#[^\n]*(?:\\\n[^\n]*)*', re.M)
TOKEN = re.compile(r'namespace\s*\{|[{};]')
TYPE = re.compile(r'(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+([A-Za-z_]\w*)')
ALIAS = re.compile(r'^using\s+([A-Za-z_]\w*)\s*=')
LAST_NAME = re.compile(r'([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*$')
NOT_NAMES = {'if', 'for', 'while', 'switch', 'return', 'operator', 'const', 'noexcept', 'override'}


def declared_name(statement, opens_body):
    s = statement.strip()
    if not s or s.startswith('template') or s.startswith('friend'):
        s = re.sub(r'^template\s*<.*?>\s*', '', s, flags=re.S) if s.startswith('template') else ''
    if not s:
        return None
    m = ALIAS.match(s)
    if m:
        # The same alias may be declared again; only a different one clashes.
        return m.group(1), ' '.join(s.split())
    if s.startswith('using') or s.startswith('static_assert') or s.startswith('namespace'):
        return None
    head = re.split(r'=|\{', s, maxsplit=1)[0]
    paren = head.find('(')
    if paren >= 0:
        m = LAST_NAME.search(head[:paren])
        # An upper-case name called at the top is a macro (TEST_F, ...).
        if m and m.group(1) not in NOT_NAMES and not m.group(1).isupper():
            return m.group(1)
        return None
    m = TYPE.match(head.strip())
    if m:
        # A forward declaration may repeat; a definition may not.
        return m.group(1) if opens_body else None
    m = LAST_NAME.search(head)
    if m and m.group(1) not in NOT_NAMES:
        return m.group(1)
    return None


def local_names(path):
    """Names a file defines at namespace scope: all of its anonymous
    namespaces' and statics, plus its other definitions, since an
    anonymous name of one file clashes with a named one of another.
    Qualified definitions (Type::member) cannot clash and are left out."""
    text = open(path, encoding='utf-8', errors='replace').read()
    text = COMMENT.sub(' ', text)
    text = RAW_STRING.sub('""', text)
    text = STRING.sub('""', text)
    macros = set(DEFINE.findall(text))
    text = PREPROCESSOR.sub(' ', text)
    names = {name: None for name in macros}
    scopes = []  # 'anonymous', 'namespace' or 'other' for each open brace
    statement = ''
    last = 0
    for m in TOKEN.finditer(text):
        statement += text[last:m.start()]
        last = m.end()
        token = m.group(0)
        if token.startswith('namespace'):
            scopes.append('anonymous')
            statement = ''
            continue
        if token == '}':
            if scopes:
                scopes.pop()
            statement = ''
            continue
        at_namespace = 'other' not in scopes
        if at_namespace:
            head = statement.strip()
            if token == '{' and re.match(r'(?:inline\s+)?namespace\b', head):
                scopes.append('namespace')
                statement = ''
                continue
            local = 'anonymous' in scopes or re.match(r'(?:inline\s+)?static\b', head)
            defines = token == '{' or '=' in head.split('(')[0]
            qualified = re.search(r'::\s*~?\s*[A-Za-z_]\w*\s*\(', head.split('{')[0])
            if (local or defines) and not qualified and not head.startswith('extern'):
                name = declared_name(statement, token == '{')
                if isinstance(name, tuple):
                    names[name[0]] = name[1]
                elif name:
                    names[name] = None
        if token == '{':
            scopes.append('other')
        statement = ''
    return names, sorted(macros)


def clashes(taken, names):
    """Whether any name is declared in both, other than one alias alike."""
    return any(name in taken and (names[name] is None or taken[name] != names[name])
               for name in names)


def main():
    root, size, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    by_folder = {}
    for f in files:
        by_folder.setdefault(os.path.dirname(os.path.relpath(f, root)), []).append(f)
    for folder in sorted(by_folder):
        batches = []  # [files, names]
        for f in sorted(by_folder[folder]):
            names, macros = local_names(f)
            entry = f + ':' + ','.join(macros)
            for batch in batches:
                if len(batch[0]) < size and not clashes(batch[1], names):
                    batch[0].append(entry)
                    batch[1].update(names)
                    break
            else:
                batches.append([[entry], dict(names)])
        for files_, _ in batches:
            print('|'.join(files_))


if __name__ == '__main__':
    main()
