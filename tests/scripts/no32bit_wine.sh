#!/bin/sh
# usage: no32bit_wine.sh DIR
#
# Makes DIR/wine, DIR/wineserver and DIR/wineboot: stand-ins for Wine as it
# is on a machine whose kernel cannot run 32-bit programs. Each hands over,
# as Debian's wrappers do, to a "loader" that the kernel really refuses with
# "Exec format error" (status 126 from the shell): a copy of a program of
# this machine whose ELF header names a machine that no kernel runs. With
# DIR first on PATH, the test command and the scripts that start Wine take
# the path of such a machine here:
#
#   PATH="$(tests/scripts/no32bit_wine.sh /tmp/no32):$PATH" scripts/test.sh
#
# Prints DIR.
set -eu
case "${1:-}" in
-h | --help)
  sed -n '2,/^set /s/^# \{0,1\}//p' "$0"
  exit 0
  ;;
"")
  echo "usage: $0 DIR (--help says more)" >&2
  exit 2
  ;;
esac
dir="$1"
mkdir -p "$dir"
cp /bin/true "$dir/refused-loader"
# e_machine, at offset 18 of the ELF header: 0x9999 is no machine at all.
printf '\231\231' | dd of="$dir/refused-loader" bs=1 seek=18 conv=notrunc 2>/dev/null
chmod +x "$dir/refused-loader"
for name in wine wineserver wineboot; do
  printf '#!/bin/sh -e\nexec "%s/refused-loader" "$@"\n' "$dir" >"$dir/$name"
  chmod +x "$dir/$name"
done
echo "$dir"
