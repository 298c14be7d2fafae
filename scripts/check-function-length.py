#!/usr/bin/env python3
"""Lists functions longer than a limit (default 80 lines, body braces included)
in the given folders; exits 1 when there is one.

It reads the layout clang-format leaves: a function's body opens at the end
of a line that starts in column 0 and closes with a lone "}" in column 0.
Class bodies, namespaces and initializer tables are not functions."""
import pathlib
import re
import sys

NOT_FUNCTION = re.compile(r'^(namespace|class|struct|enum|union|extern|template\s*<[^>]*>\s*(class|struct))\b')


def long_functions(path, limit):
    lines = path.read_text(encoding='utf-8', errors='surrogateescape').splitlines()
    found = []
    start = None
    pending = None  # first line of a declaration still open at the top level
    for number, line in enumerate(lines, 1):
        stripped = line.rstrip()
        if start is None:
            top = bool(line) and not line[0].isspace() and not line.startswith(('#', '//', '}'))
            if top and not NOT_FUNCTION.match(line) and '=' not in line.split('(')[0]:
                pending = (number, line.strip())
            elif top:
                pending = None
            if pending and stripped.endswith('{'):
                start, head = pending
                pending = None
            elif pending and stripped.endswith((';', '}')):
                pending = None
        elif line.startswith('}'):
            length = number - start + 1
            if length > limit:
                found.append((start, length, head))
            start = None
    return found


def main():
    args = sys.argv[1:]
    limit = 80
    if args and args[0].startswith('--limit='):
        limit = int(args.pop(0).split('=', 1)[1])
    bad = 0
    for folder in args:
        for path in sorted(pathlib.Path(folder).rglob('*.cpp')):
            for start, length, head in long_functions(path, limit):
                print(f'{path}:{start}: {length} lines: {head[:100]}')
                bad += 1
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
