#!/usr/bin/env python3
"""Checks that the include lines of the plug-in and the harness point one way.

    harness -> jobs (read/, write/, info/) -> frame (plugin/) -> platform

Each folder below may include its own headers and those of the pieces its
row names; nothing else. So no job includes another job's header (sideways),
the frame includes no job's and no job the harness's (upward), and the
harness, which loads the plug-in instead of linking it, sees the plug-in's
interface (plugin/include) but not the frame's own headers or the jobs'.

The build's include paths already refuse a bare name from a folder a library
does not see; this check also catches a path that walks there
("../write/bmp_write.h"). Every include line of every source and header in
the checked folders is resolved to the file it names (beside the including
file first, then anywhere in the tree); a name that no file of the tree has
is a system or package header and is left alone.

Usage: include_arrows.py [ROOT]   (ROOT: the source tree, by default the one
this script is in). Exit status 0 when every arrow points the allowed way,
1 with one line per offending include (file:line, the include, where it
leads).
"""
import os
import pathlib
import re
import sys

# The pieces, by folder (the longest prefix names a file's piece).
PIECES = {
    "plugin/include": "interface",
    "plugin": "frame",
    "read": "read",
    "write": "write",
    "info": "info",
    "harness": "harness",
    "resources": "resources",
    "host": "host",
    "hostlibs/include": "host stand-ins",
    "platform/include": "platform",
}
# What each checked piece may include besides itself.
BELOW = {
    "interface": {"resources", "platform"},
    "frame": {"interface", "resources", "host", "platform"},
    "read": {"frame", "interface", "resources", "host", "platform"},
    "write": {"frame", "interface", "resources", "host", "platform"},
    "info": {"frame", "interface", "resources", "host", "platform"},
    "harness": {"interface", "resources", "host", "host stand-ins", "platform"},
}
CHECKED = ["plugin", "read", "write", "info", "harness"]
JOBS = {"read", "write", "info"}
SOURCES = {".h", ".hpp", ".inc", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
# Folders of the tree that hold no headers of the product.
SKIPPED = {".git", "build", "out"}


def piece_of(rel):
    """The piece that holds a file (a path relative to the root), or its top folder."""
    text = rel.as_posix()
    for prefix in sorted(PIECES, key=len, reverse=True):
        if text.startswith(prefix + "/"):
            return PIECES[prefix]
    return rel.parts[0] + "/" if len(rel.parts) > 1 else "the top folder"


def how(source, target):
    if source in JOBS and target in JOBS:
        return "crosses sideways"
    order = ["platform", "host", "resources", "host stand-ins", "interface", "frame", "read", "harness"]
    rank = {p: i for i, p in enumerate(order)}
    rank.update(write=rank["read"], info=rank["read"])
    if target in rank and rank[target] > rank[source]:
        return "points upward"
    return "reaches a piece it may not see"


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2]).resolve()
    missing = [f for f in CHECKED if not (root / f).is_dir()]
    if missing:
        print(f"include_arrows: {root} has no folder {', '.join(missing)}", file=sys.stderr)
        return 1
    # Every file of the tree by name, for the bare names.
    by_name = {}
    for folder, subfolders, files in os.walk(root):
        if pathlib.Path(folder) == root:
            subfolders[:] = [s for s in subfolders if s not in SKIPPED]
        for name in files:
            by_name.setdefault(name, []).append((pathlib.Path(folder) / name).relative_to(root))

    faults, lines = [], 0
    for folder in CHECKED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            rel = path.relative_to(root)
            own = piece_of(rel)
            allowed = BELOW[own] | {own}
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                lines += 1
                name = match.group(1)
                beside = (path.parent / name).resolve()
                if beside.is_file() and root in beside.parents:
                    targets = [beside.relative_to(root)]
                elif "/" in name:
                    targets = [r for r in by_name.get(pathlib.PurePosixPath(name).name, [])
                               if r.as_posix().endswith("/" + name.lstrip("./"))]
                else:
                    targets = by_name.get(name, [])
                if not targets:
                    continue  # a system or package header
                pieces = {piece_of(t) for t in targets}
                if pieces & allowed:
                    continue
                target = sorted(pieces)[0]
                faults.append(f"{rel.as_posix()}:{number}: #include {match.group(0).split('include', 1)[1].strip()} "
                              f"{how(own, target)}: it leads to {', '.join(t.as_posix() for t in targets)} "
                              f"({target}); {own} may include only {', '.join(sorted(BELOW[own]))} and its own")
    if lines == 0:
        print(f"include_arrows: no include line found under {root}", file=sys.stderr)
        return 1
    for fault in faults:
        print(fault)
    print(f"include_arrows: {lines} include lines in {', '.join(f + '/' for f in CHECKED)}: "
          f"{len(faults)} against the arrows" if faults else
          f"include_arrows: {lines} include lines in {', '.join(f + '/' for f in CHECKED)} point one way")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
