#!/usr/bin/env bash
# usage: scripts/test.sh
#
# The test command: installs what is missing, then builds and runs the whole
# suite natively (build/native) and under AddressSanitizer with
# UndefinedBehaviorSanitizer (build/asan); then the Windows step
# (scripts/test-windows.sh): the cross build (build/win32), the checks that
# read its PE files on Linux, and its suite under Wine where this machine
# runs 32-bit Windows programs. Where it cannot, the Wine tests are listed
# as not run and the 32-bit Linux build (build/linux32, i686 under
# qemu-i386) runs its suites instead. Warnings are errors in these builds;
# without the BMP Suite (Z32_CORPUS_DIR) it fails at once. Every step runs
# even if an earlier one fails; the exit status is nonzero if any failed.
#
# JOBS=N: build and test parallelism (default 8). Z32_SKIP_WINDOWS=1 leaves
# the Windows step out; Z32_REQUIRE_WINDOWS=1 makes Wine's refusal a
# failure; Z32_LINUX32=1 runs the 32-bit Linux build always, 0 never (by
# default it runs where the Windows suite could not).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-8}"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_no_arguments "$0" "$@"
z32_install_missing "${Z32_BUILD_PACKAGES[@]}" "${Z32_TEST_PACKAGES[@]}"
z32_require_corpus || exit 1
corpus="$(z32_corpus_dir)"

failed=()
notes=()

# linux_suite NAME BUILD_DIR [CMAKE_ARGS...]: configure, build, run ctest.
linux_suite() {
  local name="$1" build="$2"
  shift 2
  echo "== $name build in $build"
  # Warnings are errors in the test command's builds.
  if ! cmake -S "$root" -B "$build" -G Ninja -DZ32_WERROR=ON -DZ32_CORPUS_DIR="$corpus" "$@" >/dev/null; then
    failed+=("$name (configure)")
    return
  fi
  if ! ninja -C "$build" -j "$jobs"; then
    failed+=("$name (build)")
    return
  fi
  echo "== $name tests"
  local start
  start=$(date +%s)
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300) || failed+=("$name (tests)")
  echo "== $name tests took $(($(date +%s) - start)) s"
}

linux_suite native "$root/build/native"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
  linux_suite asan "$root/build/asan" -DZ32_SANITIZE=ON -DZ32_BENCH=OFF

# The Windows step is a script of its own so that it can also be run alone;
# status 77 says that Wine could not run here.
windows_ran=0
if [ "${Z32_SKIP_WINDOWS:-0}" != 1 ]; then
  status=0
  "$root/scripts/test-windows.sh" || status=$?
  case $status in
  0) windows_ran=1 ;;
  77) notes+=("the Windows tests did not run under Wine (see the Windows step)") ;;
  *) failed+=("windows") ;;
  esac
fi

# The 32-bit Linux build, under the user-mode emulator, where the Windows
# suite did not run: what only a 32-bit build can get wrong (sizes, pointer
# arithmetic, handles in 32-bit fields, record layouts) is still exercised.
linux32="${Z32_LINUX32:-}"
if [ "$linux32" = 1 ] || { [ -z "$linux32" ] && [ $windows_ran = 0 ]; }; then
  z32_install_i386_packages
  linux_suite linux32 "$root/build/linux32" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-linux.cmake" \
    -DZ32_BENCH=OFF
  notes+=("the 32-bit Linux suites ran under qemu-i386")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: ${failed[*]}"
  exit 1
fi
if [ ${#notes[@]} -gt 0 ]; then
  echo "== all test runs passed; $(IFS=';'; echo "${notes[*]}" | sed 's/;/; /g')"
else
  echo "== all test runs passed"
fi
