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

need=()
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need+=(g++-mingw-w64-i686)
command -v wine >/dev/null 2>&1 || need+=(wine)
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=(wine32:i386)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/stb/stb_image.h ] || need+=(libstb-dev)
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
  echo "== installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO dpkg --add-architecture i386
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

echo "== Windows build (i686-w64-mingw32) in $build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
ninja -C "$build" -j "$jobs"

echo "== Windows tests under Wine"
start=$(date +%s)
# The suites share the prefix's Windows folder (settings files), so they run
# one after the other; the session fixture starts and ends Wine around them.
status=0
(cd "$build" && ctest --output-on-failure --timeout 300) || status=$?
echo "== Windows tests took $(($(date +%s) - start)) s"
exit $status
