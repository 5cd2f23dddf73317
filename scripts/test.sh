#!/usr/bin/env bash
# The test command: installs what is missing, then builds and runs the whole
# suite natively (build/native), under AddressSanitizer with
# UndefinedBehaviorSanitizer (build/asan), and cross-built for Windows under
# Wine (scripts/test-windows.sh, when present). Warnings are errors in these
# builds; without the BMP Suite (Z32_CORPUS_DIR) it fails at once. Every step
# runs even if an earlier one fails; the exit status is nonzero if any failed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-8}"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
z32_install_missing "${Z32_BUILD_PACKAGES[@]}" "${Z32_TEST_PACKAGES[@]}"
z32_require_corpus || exit 1
corpus="$(z32_corpus_dir)"

failed=()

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
  (cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300) || failed+=("$name (tests)")
}

linux_suite native "$root/build/native"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1" \
  linux_suite asan "$root/build/asan" -DZ32_SANITIZE=ON -DZ32_BENCH=OFF

# The Windows step is a script of its own so that it can also be run alone.
if [ "${Z32_SKIP_WINDOWS:-0}" != 1 ] && [ -x "$root/scripts/test-windows.sh" ]; then
  "$root/scripts/test-windows.sh" || failed+=("windows")
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "== FAILED: ${failed[*]}"
  exit 1
fi
echo "== all test runs passed"
