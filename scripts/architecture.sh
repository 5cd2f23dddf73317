#!/usr/bin/env bash
# Draws docs/architecture.svg, the picture of docs/architecture.md, from the
# build's own target graph: configures the product alone (build/graph, the
# Linux build without tests and benchmarks) with CMake's --graphviz, keeps
# our own targets in one box per piece, drops each arrow that a longer path
# already implies, and lays it out with Graphviz's dot (Debian's graphviz,
# installed when missing).
#
#   scripts/architecture.sh [OUT.svg]     (default docs/architecture.svg)
#
# Run it after a change of the build files that adds, removes or links a
# library, and commit the picture with the change.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/architecture.svg}"
build="$root/build/graph"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_install_missing cmake ninja-build g++ pkg-config libpng-dev libcli11-dev nlohmann-json3-dev graphviz python3

cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DZ32_BENCH=OFF --graphviz="$build/targets.dot" >/dev/null
python3 - "$build/targets.dot" >"$build/architecture.dot" <<'EOF'
import re
import sys

# Our pieces, top to bottom, and the targets of each (by name); every other
# target (the build tool rcconv, the packages, the stand-ins' code) is left out.
PIECES = [
    ("harness/: zfhost and what it is made of", r"zfhost.*"),
    ("the module Z32BMP.fio", r"Z32BMP"),
    ("jobs: read/, write/, info/", r"z32bmp_(read|write|info)"),
    ("tests of a job's own routines", r"z32bmp_\w+_internals"),
    ("frame: plugin/; its interface: plugin/include/", r"z32bmp_(frame|api)"),
    ("host's libraries: stand-ins in hostlibs/", r"Z32MISC|z32Comm|z32_hostlib_api"),
    ("platform/: the Win32-style layer", r"z32_platform|zplat"),
]
MODULE = "Z32BMP"

text = open(sys.argv[1]).read()
names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
edges = {(names[a], names[b]) for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text)}


def piece(name):
    for index, (_, pattern) in enumerate(PIECES):
        if re.fullmatch(pattern, name):
            return index
    return None


kept = sorted({n for n in names.values() if piece(n) is not None})
edges = {(a, b) for a, b in edges if a in kept and b in kept and a != b}
after = {n: {b for a, b in edges if a == n} for n in kept}


def reaches(start, goal, skip):
    seen, todo = set(), [b for b in after[start] if (start, b) != skip]
    while todo:
        n = todo.pop()
        if n == goal:
            return True
        if n not in seen:
            seen.add(n)
            todo.extend(after[n])
    return False


# An arrow that a longer path implies says nothing more; but the module
# shows each library of the plug-in it takes whole.
edges = {e for e in edges if not reaches(e[0], e[1], e) or (e[0] == MODULE and e[1].startswith("z32bmp_"))}

print('digraph architecture {')
print('  rankdir=TB; newrank=true; nodesep=0.3; ranksep=0.45;')
print('  node [shape=box, style="rounded,filled", fillcolor=white, fontname="Helvetica", fontsize=11];')
print('  edge [color="#444444", arrowsize=0.7];')
print('  graph [fontname="Helvetica", fontsize=11, style="rounded,filled", color="#888888"];')
for index, (label, _) in enumerate(PIECES):
    members = [n for n in kept if piece(n) == index]
    if not members:
        continue
    fill = "#eef3fb" if "tests" not in label else "#f4f4f4"
    print(f'  subgraph cluster_{index} {{ label="{label}"; fillcolor="{fill}";')
    for n in members:
        print(f'    "{n}";')
    print('  }')
for a, b in sorted(edges):
    if b == MODULE:
        # Nothing links the module: a program that depends on it loads it.
        print(f'  "{a}" -> "{b}" [style=dashed, label=" loads at run time", fontsize=9, fontname="Helvetica"];')
    elif a == MODULE:
        print(f'  "{a}" -> "{b}" [label=" whole", fontsize=9, fontname="Helvetica"];')
    elif piece(a) == 3:
        print(f'  "{a}" -> "{b}" [style=dotted];')
    else:
        print(f'  "{a}" -> "{b}";')
print('}')
EOF
dot -Tsvg "$build/architecture.dot" -o "$out"
echo "== $out"
