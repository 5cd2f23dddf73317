#!/usr/bin/env bash
# The Windows step of the test command: cross-build the 32-bit target with
# mingw-w64 into build/win32 and run the whole test suite under Wine,
# headless, in a prefix of its own inside the build folder. Installs the
# cross compiler and Wine when they are missing. Exits non-zero when the build
# or any test fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${Z32_WIN32_BUILD:-$root/build/win32}"
jobs="${JOBS:-8}"

# A Linux build whose zfhost and PE checks cross-check this build, if any.
native="${Z32_NATIVE_BUILD:-$root/build/native}"

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
# Wine's 32-bit loader comes from the i386 architecture.
if ! z32_pkg_installed wine32:i386; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo dpkg --add-architecture i386
fi
# fonts-wine is only recommended by Wine, and the installer takes no
# recommendations: without it the dialogs' "Helv" would fall back to
# whatever font there is, and dialog units with it.
z32_install_missing cmake ninja-build googletest libstb-dev libcli11-dev nlohmann-json3-dev python3 \
  g++-mingw-w64-i686 wine wine32:i386 fonts-wine
z32_require_corpus || exit 1

echo "== Windows build (i686-w64-mingw32) in $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" -DZ32_WERROR=ON -DZ32_CORPUS_DIR="$(z32_corpus_dir)" \
  -DZ32_NATIVE_BIN="$([ -d "$native/bin" ] && echo "$native/bin")" >/dev/null
ninja -C "$build" -j "$jobs"

echo "== Windows tests under Wine"
# The session fixture ends Wine after the tests; this covers an interrupted run.
trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
start=$(date +%s)
# The session fixture starts and ends Wine around the tests.
status=0
# Tests that share the prefix's settings files hold a CTest resource lock, so
# the rest may run beside them.
(cd "$build" && ctest --output-on-failure --timeout 300 -j "${WINE_JOBS:-4}") || status=$?
echo "== Windows tests took $(($(date +%s) - start)) s"
exit $status
