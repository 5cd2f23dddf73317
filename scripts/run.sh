#!/usr/bin/env bash
# The main job: build zfhost and the plug-in (build/native), then run the demo
# on the bundled default input. For now the demo is `zfhost formats`: load
# Z32BMP.fio as a host does and print what it says about its format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_install_missing "${Z32_BUILD_PACKAGES[@]}"

build="$root/build/native"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j "${JOBS:-8}" zfhost >/dev/null

zfhost="$build/bin/zfhost"
echo "== zfhost formats"
"$zfhost" formats
