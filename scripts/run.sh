#!/usr/bin/env bash
# The main job: build zfhost and the plug-in (build/native), then run the demo
# on the bundled default input: `zfhost formats` (load Z32BMP.fio as a host
# does and print what it says about its format), then probe the bundled sample
# samples/sunrise.bmp and read it to build/native/sunrise.png.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_no_arguments "$0" "$@"
z32_install_missing "${Z32_BUILD_PACKAGES[@]}"

build="$root/build/native"
cmake -S "$root" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j "${JOBS:-8}" zfhost >/dev/null

zfhost="$build/bin/zfhost"
echo "== zfhost formats"
"$zfhost" formats

sample="$root/samples/sunrise.bmp"
echo "== zfhost info samples/sunrise.bmp"
"$zfhost" info "$sample"
echo "== zfhost read samples/sunrise.bmp -o $build/sunrise.png"
"$zfhost" read "$sample" -o "$build/sunrise.png"
echo "wrote $build/sunrise.png"

# Writing: the sample to both header kinds, and its 256- and 16-colour
# versions to every header kind and compression; each result is probed and
# read back, and the read-back pictures of one source must have the same
# pixels (compared as PAM: a PNG also keeps the resolution, which an OS/2
# 1.x header does not hold).
echo "== zfhost convert: every header kind and compression, read back"
out="$build/converted"
mkdir -p "$out"
convert_and_read() {
  local name="$1" source="$2"
  shift 2
  "$zfhost" convert "$source" "$out/$name.bmp" "$@"
  "$zfhost" read "$out/$name.bmp" -o "$out/$name.png"
  "$zfhost" read "$out/$name.bmp" -o "$out/$name.pam"
  printf '%-22s %s\n' "$name.bmp" "$("$zfhost" info "$out/$name.bmp" |
    grep -E '^(dwDataType|bWindowsHeader|bRle)=' | tr '\n' ' ')"
}
same_pixels() {
  local first="$1"
  shift
  for other in "$@"; do
    cmp -s "$out/$first.pam" "$out/$other.pam" || { echo "$other.bmp reads back differently from $first.bmp" >&2; exit 1; }
  done
  echo "   same pixels: $first $*"
}
convert_and_read truecolor-windows "$sample" --windows
convert_and_read truecolor-os2 "$sample" --os2
same_pixels truecolor-windows truecolor-os2
for colours in 256 16; do
  source="$root/samples/sunrise-$colours.png"
  convert_and_read "$colours-windows" "$source" --windows --no-rle
  convert_and_read "$colours-os2" "$source" --os2
  convert_and_read "$colours-rle" "$source" --windows --rle
  convert_and_read "$colours-from-rle" "$out/$colours-rle.bmp" --no-rle
  same_pixels "$colours-windows" "$colours-os2" "$colours-rle" "$colours-from-rle"
done
echo "wrote $out"
