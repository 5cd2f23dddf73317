#!/bin/sh
# usage: wine_probe_test.sh SOURCE_DIR WORK_DIR
#
# The path of a machine whose kernel cannot run 32-bit programs, taken here
# with stand-ins for Wine that the kernel really refuses
# (no32bit_wine.sh): the probe of scripts/lib.sh says so at once with the
# kernel's reason, and the Windows cross-check stops with that line, status
# 77, or 1 where Z32_REQUIRE_WINDOWS=1. A Wine too slow to answer is such a
# machine too; a Wine that fails otherwise is a failure.
set -u
case "${1:-}" in
-h | --help)
  sed -n '2,/^set /s/^# \{0,1\}//p' "$0"
  exit 0
  ;;
esac
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR WORK_DIR" >&2; exit 2; }
source_dir="$1" work="$2"
rm -rf "$work"
PATH="$(sh "$source_dir/tests/scripts/no32bit_wine.sh" "$work/bin"):$PATH"
export PATH
failed=0
expect() {  # expect WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected [$2], got [$3]"
    failed=1
  fi
}

reason="this machine cannot run 32-bit programs (Exec format error)"
start=$(date +%s)
verdict="$(bash -c '. "$1/scripts/lib.sh"; z32_wine_probe "$2/prefix"; echo "$?:$Z32_WINE_REFUSAL"' sh "$source_dir" "$work")"
expect "probe" "1:$reason" "$verdict"
[ $(($(date +%s) - start)) -le 5 ] || { echo "FAIL probe: took more than 5 s"; failed=1; }
[ ! -e "$work/prefix" ] || { echo "FAIL probe: made a Wine prefix though the loader did not run"; failed=1; }

out="$(bash "$source_dir/scripts/cross-check-windows.sh" /bin/true zfhost.exe "$work/cross" 2>&1)"
expect "cross-check status" 77 $?
expect "cross-check says" "== Windows cross-check skipped: $reason" "$(printf '%s\n' "$out" | tail -n 1)"
out="$(Z32_REQUIRE_WINDOWS=1 bash "$source_dir/scripts/cross-check-windows.sh" /bin/true zfhost.exe "$work/cross" 2>&1)"
expect "cross-check status with Z32_REQUIRE_WINDOWS=1" 1 $?

# A Wine whose programs never finish in time (as under a binfmt emulator)
# is a kind of machine too; one that fails otherwise is a fault to mend.
mkdir -p "$work/slow" "$work/broken"
printf '#!/bin/sh\n[ "$1" = --version ] && exec echo wine-8.0\nexec sleep 10\n' >"$work/slow/wine"
printf '#!/bin/sh\necho "wine: could not load kernel32.dll, status c0000135" >&2\nexit 1\n' >"$work/broken/wine"
chmod +x "$work/slow/wine" "$work/broken/wine"
verdict="$(PATH="$work/slow:$PATH" Z32_WINE_PROBE_SECONDS=1 bash -c '. "$1/scripts/lib.sh"; z32_wine_probe; echo "$?:$Z32_WINE_REFUSAL"' \
  sh "$source_dir")"
expect "probe of a slow Wine" "1:this machine ran no 32-bit Windows program under Wine within 1 s (Z32_WINE_PROBE_SECONDS)" "$verdict"
verdict="$(PATH="$work/broken:$PATH" bash -c '. "$1/scripts/lib.sh"; z32_wine_probe; echo "$?:$Z32_WINE_REFUSAL"' sh "$source_dir")"
expect "probe of a broken Wine" \
  "2:Wine could not run a 32-bit Windows program (status 1: wine: could not load kernel32.dll, status c0000135)" "$verdict"
PATH="$work/broken:$PATH" bash "$source_dir/scripts/cross-check-windows.sh" /bin/true zfhost.exe "$work/cross" >/dev/null 2>&1
expect "cross-check status with a broken Wine" 1 $?

[ $failed -eq 0 ] && echo "wine probe: the refusal is seen and said"
exit $failed
