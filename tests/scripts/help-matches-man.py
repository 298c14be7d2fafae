#!/usr/bin/env python3
"""A program's --help and its manual page name the same options.

Usage: help-matches-man.py PROGRAM MANPAGE

The options of --help are those that begin its option lines ("  -r, --recursive",
"      --apply"); those of the page are the ones that head a .TP item of its
OPTIONS section. Qt's own options, which the desktop program accepts as well,
are named in running text on both sides and head no item.
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z0-9][A-Za-z0-9-]*)")


def help_options(program):
    text = subprocess.run([program, "--help"], check=True, capture_output=True,
                          text=True, env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}).stdout
    found = set()
    for line in text.splitlines():
        m = re.match(r"^ {2,}(-.*?)(?: {2,}|$)", line)
        if m:
            found.update(OPTION.findall(m.group(1)))
    return found


def man_options(page):
    lines = open(page, encoding="utf-8").read().splitlines()
    found, in_options = set(), False
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            in_options = line.split(None, 1)[1].strip('"') == "OPTIONS"
        elif in_options and line == ".TP" and i + 1 < len(lines):
            head = re.sub(r"\\f[BIRP]", "", lines[i + 1]).replace("\\-", "-")
            found.update(OPTION.findall(head))
    return found


def main():
    program, page = sys.argv[1], sys.argv[2]
    in_help, in_man = help_options(program), man_options(page)
    if not in_help:
        print(f"no options found in {program} --help", file=sys.stderr)
        return 1
    if not in_man:
        print(f"no options found in {page}", file=sys.stderr)
        return 1
    ok = True
    for name in sorted(in_help - in_man):
        print(f"{name}: in --help, not in {page}", file=sys.stderr)
        ok = False
    for name in sorted(in_man - in_help):
        print(f"{name}: in {page}, not in --help", file=sys.stderr)
        ok = False
    if ok:
        print(f"{len(in_help)} options in both: {' '.join(sorted(in_help))}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
