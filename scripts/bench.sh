#!/usr/bin/env bash
# The side-by-side benchmark, run by hand (not part of the test command):
# installs what is missing, builds a Release tree (build/bench), generates
# the fixed image set and times our read, scaled read, preview and write
# beside the physical limits, stb_image / stb_image_write, Pillow,
# ImageMagick (one thread) and GdkPixbuf, all in one run. Writes
# results.md (the table), results.json and chart.svg into build/bench/results.
#
#   scripts/bench.sh [--quick] [--rounds N] [--reps N] [--only TEXT]
#
# --quick is a first look: one round of at least 3 timed runs of one job of each kind.
# Other work on the machine makes single timings noisy: every figure is the
# best of several rounds, and each is a ratio to a limit measured in the same
# run. The image set stays in build/bench/work (about 270 MB); each job's
# written files (up to about 450 MB) are deleted after it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
case "${1:-}" in
  -h|--help) z32_print_help "$0"; exit 0 ;;
esac
z32_install_missing "${Z32_BUILD_PACKAGES[@]}" zlib1g-dev libstb-dev libgdk-pixbuf-2.0-dev python3-pil imagemagick

build="$root/build/bench"
echo "== Release build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j "${JOBS:-8}" Z32BMP zf_bench_read zf_bench_write zf_bench_limit zf_bench_gen zf_bench_stb \
  $(ninja -C "$build" -t targets all 2>/dev/null | grep -q '^zf_bench_gdk:' && echo zf_bench_gdk) >/dev/null

exec /usr/bin/python3 "$root/bench/bench.py" --bin "$build/bin" --work "$build/work" --out "$build/results" "$@"
