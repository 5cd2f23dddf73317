#!/usr/bin/env bash
# usage: scripts/cross-check-windows.sh LINUX_ZFHOST WINDOWS_ZFHOST OUT_DIR FILE...
#
# Runs the Linux zfhost and the Windows zfhost.exe (under Wine) on the same
# files and requires the same bytes from both: standard output, standard
# error, exit status and every file written. The plug-in's code is one
# source for both platforms, so any difference is a fault of one platform's
# build (a 32-bit size, a text-mode stream, a system call answered
# differently).
#
# Wine's environment (WINEPREFIX...) comes from the caller. The small files
# of the command-line tests (tests/cli/fixtures.py: PNG files with alpha and
# 16-bit samples, RLE and version 5 BMP files) are checked too. PNG files
# written are compared by their chunks and pixels (libpng and stb deflate
# differently). Where this
# machine cannot run 32-bit Windows programs (z32_wine_probe in
# scripts/lib.sh), it says so and stops with status 77, or 1 with
# Z32_REQUIRE_WINDOWS=1; else 0 when every pair matched, 1 when one did not
# or Wine failed.
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
case "${1:-}" in
-h | --help)
  z32_print_help "$0"
  exit 0
  ;;
esac
if [ $# -lt 3 ]; then
  echo "usage: $0 LINUX_ZFHOST WINDOWS_ZFHOST OUT_DIR FILE... (--help says more)" >&2
  exit 2
fi
probe=0
z32_wine_probe || probe=$?
if [ $probe -eq 1 ]; then
  echo "== Windows cross-check skipped: $Z32_WINE_REFUSAL"
  z32_windows_required && exit 1
  exit 77
elif [ $probe -ne 0 ]; then
  echo "== Windows cross-check FAILED: $Z32_WINE_REFUSAL"
  exit 1
fi
linux="$1" windows="$2" out="$3"
shift 3
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"
if python3 "$root/tests/cli/fixtures.py" "$out/fixtures"; then
  set -- "$@" "$out"/fixtures/rgba.png "$out"/fixtures/grey16.png "$out"/fixtures/palette-trns.png "$out"/fixtures/interlaced.png \
    "$out"/fixtures/rle8.bmp "$out"/fixtures/four-bit.bmp "$out"/fixtures/v5profile.bmp "$out"/fixtures/truncated.bmp \
    "$out"/fixtures/bw.bmp "$out"/fixtures/grey8.bmp "$out"/fixtures/v5icc.bmp "$out"/fixtures/v5srgb.bmp \
    "$out"/fixtures/v5grey-rgb-icc.bmp "$out"/fixtures/phys-icc.png
fi

checked=0 failed=0

# pair TAG EXT ARGS...: ARGS with OUT standing for the output file. Each side
# runs in a folder of its own and names its output relative to it, so that
# the messages that name the output read the same.
pair() {
  local tag="$1" ext="$2"
  shift 2
  local side args a
  for side in linux windows; do
    args=()
    for a in "$@"; do
      if [ "$a" = OUT ]; then args+=("$tag.$ext"); else args+=("$a"); fi
    done
    if [ $side = linux ]; then
      # A bounded address space, as the 32-bit side has: a harness that
      # sized a buffer from a hostile header fails here instead of taking
      # the machine's memory.
      (cd "$out/linux" && ulimit -v 4194304 && exec "$linux" "${args[@]}") \
        >"$out/$tag.$side.stdout" 2>"$out/$tag.$side.stderr" </dev/null
    else
      (cd "$out/windows" && exec wine "$windows" "${args[@]}") \
        >"$out/$tag.$side.stdout" 2>"$out/$tag.$side.stderr" </dev/null
    fi
    echo $? >"$out/$tag.$side.status"
    [ -e "$out/$side/$tag.$ext" ] && mv "$out/$side/$tag.$ext" "$out/$tag.$side.$ext"
  done
  checked=$((checked + 1))
  local what
  for what in stdout stderr status "$ext"; do
    [ -e "$out/$tag.linux.$what" ] || [ -e "$out/$tag.windows.$what" ] || continue
    if [ "$what" = png ] && [ -e "$out/$tag.linux.png" ] && [ -e "$out/$tag.windows.png" ]; then
      # libpng and stb compress differently: the same chunks and pixels.
      python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); from cli_test import same_png
sys.exit(0 if same_png(sys.argv[2], sys.argv[3]) else 1)' "$root/tests/cli" "$out/$tag.linux.png" \
        "$out/$tag.windows.png" && continue
      echo "DIFFERS: zfhost $* (the PNG's chunks or pixels)"
      failed=$((failed + 1))
      return
    fi
    if ! cmp -s "$out/$tag.linux.$what" "$out/$tag.windows.$what"; then
      echo "DIFFERS: zfhost $* ($what)"
      diff <(od -c "$out/$tag.linux.$what" 2>/dev/null | head -8) <(od -c "$out/$tag.windows.$what" 2>/dev/null | head -8)
      failed=$((failed + 1))
      return
    fi
  done
}

pair formats none formats
i=0
for f in "$@"; do
  i=$((i + 1))
  case "$f" in
  *.png)
    # A PNG goes through the harness's own decoder (libpng on Linux, stb on
    # Windows) into a host-made block: the BMP written must still match.
    # A settings file of its own in each side's folder (absent: the
    # defaults), named the same on both.
    pair "png$i" bmp convert "$f" OUT --settings settings.ini
    pair "pngos2rle$i" bmp convert "$f" OUT --os2 --rle
    pair "pngregion$i" bmp convert "$f" OUT --region 3,2,17,9 --settings settings.ini
    continue
    ;;
  esac
  pair "info$i" none info "$f"
  pair "read$i" pam read "$f" -o OUT
  pair "readpng$i" png read "$f" -o OUT
  pair "band$i" pam read "$f" -o OUT --band 1,3
  pair "preview$i" pam preview "$f" 17x9 -o OUT
  pair "scale$i" pam scale "$f" 23x11 -o OUT
  pair "os2rle$i" bmp convert "$f" OUT --os2 --rle
  pair "windows$i" bmp convert "$f" OUT --windows --no-rle
done

echo "zfhost cross-check: $((checked - failed)) passed, $failed failed"
[ $failed -eq 0 ]
