#!/usr/bin/env python3
"""Checks that the includes of src/ follow the layering in src/README.md:
every `#include "folder/..."` of a file in src/FOLDER/ names FOLDER itself,
res/, or a folder that FOLDER's line of the table allows; and that no two
files (a header and its source counted as one) include each other.
Usage: check_includes.py SRC_DIR"""
import os
import re
import sys

# Crossings that are known and on their way out: (file, included header) ->
# why it is still here. Each goes once the files it names have moved; the
# check says so when one of them no longer occurs.
EXCEPTIONS = {}

# Pairs of files that still include each other: (file, file) without the
# extension -> why. They go once each pair is untangled.
PAIR_EXCEPTIONS = {}

# Folders outside src/ that every folder may include.
SHARED = {"res"}

ROW = re.compile(r"^\|\s*`([a-z]+)/`\s*\|.*\|([^|]*)\|\s*$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([A-Za-z0-9_]+)/([^"]+)"')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def read_layers(readme):
    """Folder -> the folders it may include, from the table of README.md."""
    layers = {}
    with open(readme, encoding="utf-8") as f:
        for line in f:
            match = ROW.match(line.rstrip("\n"))
            if match:
                layers[match.group(1)] = set(re.findall(r"`([a-z]+)`", match.group(2)))
    return layers


def mutual_includes(includes, exceptions):
    """Faults of the files that include each other. includes: (file, line,
    header) for every include of the tree."""
    first = {}
    for rel, number, header in includes:
        unit, other = rel.rsplit(".", 1)[0], header.rsplit(".", 1)[0]
        if unit != other:
            first.setdefault((unit, other), (rel, number, header))
    faults = []
    used = set()
    for (unit, other), (rel, number, header) in sorted(first.items()):
        if unit > other or (other, unit) not in first:
            continue
        if (unit, other) in exceptions:
            used.add((unit, other))
            continue
        back = first[(other, unit)]
        faults.append("src/%s:%d: includes \"%s\", and src/%s:%d includes \"%s\": the two include each other" % (
            rel, number, header, back[0], back[1], back[2]))
    for unit, other in sorted(set(exceptions) - used):
        faults.append("src/%s and src/%s no longer include each other: remove their exception from %s" % (
            unit, other, os.path.basename(__file__)))
    return faults


def check(src, exceptions, pair_exceptions=None):
    """The faults of the tree at src, one line each."""
    readme = os.path.join(src, "README.md")
    layers = read_layers(readme)
    if not layers:
        return ["%s: no table of folders found" % readme]
    faults = []
    used = set()
    includes = []
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        if folder not in layers:
            faults.append("src/%s/: a folder that src/README.md does not list" % folder)
            continue
        for root, dirs, files in os.walk(os.path.join(src, folder)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, src).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target, header = match.group(1), match.group(1) + "/" + match.group(2)
                        includes.append((rel, number, header))
                        if target == folder or target in SHARED or target in layers[folder]:
                            continue
                        if (rel, header) in exceptions:
                            used.add((rel, header))
                            continue
                        if target not in layers:
                            why = "a folder that src/README.md does not list"
                        else:
                            why = "%s/ may include only %s" % (
                                folder, ", ".join(sorted(layers[folder])) or "itself")
                        faults.append("src/%s:%d: includes \"%s\": %s" % (rel, number, header, why))
    for rel, header in sorted(set(exceptions) - used):
        faults.append("src/%s: no longer includes \"%s\": remove its exception from %s" % (
            rel, header, os.path.basename(__file__)))
    return faults + mutual_includes(includes, pair_exceptions or {})


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    faults = check(sys.argv[1], EXCEPTIONS, PAIR_EXCEPTIONS)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
