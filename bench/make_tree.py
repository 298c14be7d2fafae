#!/usr/bin/env python3
"""Seeded trees of names for bench/cli_compare.sh.

  make_tree.py nested --seed S --folders 1000 --files 400 DIR
  make_tree.py deep --seed S --levels 100 --files 3 DIR

nested: DIR/<folder>/<file>, folders and files named from the same mix.
deep:   a chain of LEVELS folders with Japanese names (about 45 bytes each,
        so that 100 levels pass PATH_MAX), FILES files at every level.
        Everything is made relative to folder handles, as no full path of
        the deeper levels can be opened.

About half of the names need a rule (full-width letters, ideographic and
plain spaces, circled numbers, half-width kana, upper-case extensions), the
rest stay as they are. Prints the number of names made.
"""
import argparse
import os
import random

PLAIN = ["report", "Photo", "scan", "memo", "draft", "IMG", "data", "notes", "invoice"]
JAPANESE = [
    "\u8cc7\u6599",  # shiryou
    "\u4f1a\u8b70",  # kaigi
    "\u3072\u3089\u304c\u306a",  # hiragana
    "\u30ab\u30bf\u30ab\u30ca",  # katakana
    "\u5199\u771f",  # shashin
]
NEEDS_RULE = [
    "\uff32\uff45\uff50",  # full-width "Rep"
    "\u3000",  # ideographic space
    " ",
    "\u2460",  # circled one
    "\uff76\uff9e",  # half-width ga
    "--",
]
EXTENSIONS = [".txt", ".pdf", ".jpg", ".JPG", ".PDF", ".docx", ""]


def name(rng, index):
    parts = [rng.choice(PLAIN), rng.choice(JAPANESE)]
    if rng.random() < 0.5:
        parts.insert(rng.randrange(3), rng.choice(NEEDS_RULE))
    return "".join(parts) + "%05d" % index + rng.choice(EXTENSIONS)


def touch(dir_fd, file_name):
    os.close(os.open(file_name, os.O_CREAT | os.O_WRONLY | os.O_EXCL, 0o644, dir_fd=dir_fd))


def nested(rng, root, folders, files):
    os.makedirs(root)
    top = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for f in range(folders):
        folder = name(rng, f).rsplit(".", 1)[0]
        os.mkdir(folder, dir_fd=top)
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY, dir_fd=top)
        for i in range(files):
            touch(fd, name(rng, i))
        os.close(fd)
    os.close(top)
    return folders * (files + 1)


def deep(rng, root, levels, files):
    os.makedirs(root)
    fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    made = 0
    for level in range(levels):
        for i in range(files):
            touch(fd, name(rng, i))
        # Every folder needs a rule: an ideographic space between Japanese words.
        folder = "".join(rng.choice(JAPANESE) for _ in range(5)) + "\u3000" + "%03d" % level
        while len(folder.encode()) < 45:
            folder = rng.choice(JAPANESE) + folder
        os.mkdir(folder, dir_fd=fd)
        child = os.open(folder, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = child
        made += files + 1
    os.close(fd)
    return made


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shape", choices=["nested", "deep"])
    parser.add_argument("dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--folders", type=int, default=1000)
    parser.add_argument("--files", type=int, default=400)
    parser.add_argument("--levels", type=int, default=100)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    if args.shape == "nested":
        print(nested(rng, args.dir, args.folders, args.files))
    else:
        print(deep(rng, args.dir, args.levels, args.files))


if __name__ == "__main__":
    main()
