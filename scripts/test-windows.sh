#!/usr/bin/env bash
# usage: scripts/test-windows.sh
#
# The Windows step of the test command: cross-builds the 32-bit target with
# mingw-w64 into build/win32 (warnings are errors), then runs its tests. The
# checks that read the built PE files without running them (exports and
# ordinals, imports, resources, sections and relocations) run on Linux, by
# the Linux build's test_pe (built in build/native first when missing). The
# rest runs under Wine, headless, in a prefix of its own inside the build
# folder, where this machine can run 32-bit Windows programs: that is found
# out once, before any Wine session, by running one (z32_wine_probe in
# scripts/lib.sh). Where it cannot (a kernel without 32-bit support, or one
# far too slow), the Wine tests are disabled (CTest lists them as not run)
# and the last line says why; where Wine fails otherwise, the step fails.
#
# Installs the cross compiler and Wine when they are missing. Exit status: 0
# when every test passed under Wine; 77 when the build and the static checks
# passed but Wine could not run here; 1 on any failure, and where Wine
# cannot run while Z32_REQUIRE_WINDOWS=1 (a machine meant to run them).
# Z32_WIN32_BUILD and Z32_NATIVE_BUILD name other build folders; WINE_JOBS
# (default 4) the tests run at once under Wine.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${Z32_WIN32_BUILD:-$root/build/win32}"
jobs="${JOBS:-8}"
# The Linux build whose zfhost and reader of PE files check this build.
native="${Z32_NATIVE_BUILD:-$root/build/native}"

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_no_arguments "$0" "$@"
# Wine's 32-bit loader comes from the i386 architecture.
z32_enable_i386
# fonts-wine is only recommended by Wine, and the installer takes no
# recommendations: without it the dialogs' "Helv" would fall back to
# whatever font there is, and dialog units with it.
z32_install_missing "${Z32_BUILD_PACKAGES[@]}" libstb-dev python3 g++-mingw-w64-i686 wine wine32:i386 fonts-wine
z32_require_corpus || exit 1

if [ ! -f "$native/build.ninja" ]; then
  echo "== Linux build in $native, for its reader of PE files"
  cmake -S "$root" -B "$native" -G Ninja -DZ32_WERROR=ON -DZ32_CORPUS_DIR="$(z32_corpus_dir)" >/dev/null
fi
ninja -C "$native" -j "$jobs" test_pe zfhost

# Decided once, before any Wine session starts.
refusal=""
probe=0
z32_wine_probe "$build/wineprobe" || probe=$?
case $probe in
0) echo "== Wine runs 32-bit Windows programs here" ;;
1)
  refusal="$Z32_WINE_REFUSAL"
  echo "== Wine cannot run here: $refusal"
  ;;
*)
  echo "== FAILED: $Z32_WINE_REFUSAL"
  exit 1
  ;;
esac

echo "== Windows build (i686-w64-mingw32) in $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" -DZ32_WERROR=ON -DZ32_CORPUS_DIR="$(z32_corpus_dir)" \
  -DZ32_NATIVE_BIN="$native/bin" -DZ32_WINE_UNAVAILABLE="$refusal" >/dev/null
ninja -C "$build" -j "$jobs"

start=$(date +%s)
status=0
if [ -z "$refusal" ]; then
  echo "== Windows tests: the PE files read on Linux, the rest under Wine"
  # The session fixture starts and ends Wine around the tests; this covers
  # an interrupted run.
  trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
  # Tests that share the prefix's settings files hold a CTest resource lock,
  # so the rest may run beside them.
  (cd "$build" && ctest --output-on-failure --timeout 300 -j "${WINE_JOBS:-4}") || status=$?
else
  echo "== Windows tests: the PE files read on Linux; those that need Wine are disabled"
  (cd "$build" && ctest --output-on-failure --timeout 300 -j "$jobs") || status=$?
fi
echo "== Windows tests took $(($(date +%s) - start)) s"
if [ $status -ne 0 ]; then
  exit 1
fi
if [ -n "$refusal" ]; then
  if z32_windows_required; then
    echo "== FAILED: Windows tests did not run, and Z32_REQUIRE_WINDOWS=1: $refusal"
    exit 1
  fi
  echo "== Windows tests skipped: $refusal"
  exit 77
fi
echo "== Windows tests passed under Wine"
