# Shared by the scripts: their --help, installing missing Debian packages,
# the BMP Suite, the probe of Wine. Source it.

# The header comment of a script, from its second line to the first that is
# no comment: its --help.
z32_print_help() {
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$1"
}

# z32_no_arguments SCRIPT "$@": for a script that takes none: --help prints
# its header and exits 0, anything else its usage and exits 2.
z32_no_arguments() {
  local script="$1"
  shift
  case "${1:-}" in
  -h | --help)
    z32_print_help "$script"
    exit 0
    ;;
  "") ;;
  *)
    echo "usage: $script (--help says more)" >&2
    exit 2
    ;;
  esac
}

z32_pkg_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs the packages of the list that are not installed yet, with apt-get
# (through sudo unless we are root). Nothing happens when all are there.
z32_install_missing() {
  local need=() p
  for p in "$@"; do
    z32_pkg_installed "$p" || need+=("$p")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  echo "== installing ${need[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

# What every build needs: the tools, libpng, the command-line and JSON
# libraries of zfhost (header-only), GoogleTest and Google Benchmark.
Z32_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libpng-dev libcli11-dev nlohmann-json3-dev libgtest-dev googletest
  libbenchmark-dev)
# What the tests use besides: independent readers and writers to compare with
# (and Ghostscript's ICC profiles, which ImageMagick embeds in a test),
# Python for the command-line and peer checks, and tmux, in which the dialogs'
# terminal driver is tested as a person uses it.
Z32_TEST_PACKAGES=(imagemagick libgs-common python3 python3-pil libstb-dev tmux)

# The i386 architecture of multiarch, for Wine's 32-bit loader and the
# 32-bit Linux build's libraries.
z32_enable_i386() {
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo dpkg --add-architecture i386
}

# What the 32-bit Linux build needs: the i686 cross compiler, the i386
# libraries that it links and that its programs load, the user-mode
# emulator that runs them, and GoogleTest's sources.
z32_install_i386_packages() {
  z32_enable_i386
  z32_install_missing g++-i686-linux-gnu libpng-dev:i386 zlib1g-dev:i386 libstdc++6:i386 qemu-user googletest
}

# The BMP Suite of the conformance tests: Z32_CORPUS_DIR, or the shared copy
# beside the project.
z32_corpus_dir() {
  echo "${Z32_CORPUS_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/shared/corpus/bmpsuite}"
}

# Fails (status 1, with what to do) when the BMP Suite is not there: a test
# run without it would skip the conformance cases.
z32_require_corpus() {
  local dir
  dir="$(z32_corpus_dir)"
  if [ ! -f "$dir/MANIFEST.tsv" ]; then
    echo "== the BMP Suite is missing: no $dir/MANIFEST.tsv" >&2
    echo "   set Z32_CORPUS_DIR to a copy of it (see README.md, 'The BMP Suite')" >&2
    return 1
  fi
}

# Whether this machine runs 32-bit Windows programs under Wine, found out
# once, before any Wine session: first the loader alone (`wine --version`
# runs Wine's 32-bit loader, which a kernel without 32-bit support refuses
# at once), then a real 32-bit Windows program, Wine's own hostname.exe,
# through the loader and the server that the tests use, within
# Z32_WINE_PROBE_SECONDS (default 30). It runs in $WINEPREFIX, or when that
# is unset in the prefix folder given as the argument (made on first use, in
# a few seconds). Returns 0 when the program ran. Returns 1 when the machine
# cannot run it (the kernel refuses 32-bit programs, or they run far too
# slowly, as under a binfmt emulator), 2 when Wine fails otherwise (a fault
# to mend, not a kind of machine); why, in Z32_WINE_REFUSAL, e.g. "this
# machine cannot run 32-bit programs (Exec format error)".
# Z32_WINE_RUNS=1 says that the caller found out already (the Windows
# step's tests run with it), and nothing is run again.
z32_wine_probe() {
  local limit="${Z32_WINE_PROBE_SECONDS:-30}" out status
  Z32_WINE_REFUSAL=""
  [ "${Z32_WINE_RUNS:-}" = 1 ] && return 0
  if ! command -v wine >/dev/null 2>&1; then
    Z32_WINE_REFUSAL="Wine is not installed (Debian: wine and wine32:i386)"
    return 2
  fi
  out="$(timeout -k 5 10 wine --version 2>&1 </dev/null)" && status=0 || status=$?
  if [ $status -eq 0 ]; then
    out="$(
      export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
      if [ -z "${WINEPREFIX:-}" ] && [ -n "${1:-}" ]; then
        mkdir -p "$(dirname "$1")"
        export WINEPREFIX="$1" WINEARCH=win32
      fi
      timeout -k 5 "$limit" wine hostname 2>&1 </dev/null
    )" && status=0 || status=$?
    [ -n "${WINEPREFIX:-}" ] || [ -z "${1:-}" ] || WINEPREFIX="$1" timeout 10 wineserver -k >/dev/null 2>&1 || true
  fi
  [ $status -eq 0 ] && [ -n "$out" ] && return 0
  case "$out" in
  *"Exec format error"*)
    Z32_WINE_REFUSAL="this machine cannot run 32-bit programs (Exec format error)"
    return 1
    ;;
  esac
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then
    Z32_WINE_REFUSAL="this machine ran no 32-bit Windows program under Wine within $limit s (Z32_WINE_PROBE_SECONDS)"
    return 1
  fi
  Z32_WINE_REFUSAL="Wine could not run a 32-bit Windows program (status $status: $(printf '%s\n' "$out" | tail -n 1))"
  return 2
}

# Z32_REQUIRE_WINDOWS=1: a machine meant to run the Windows suite, where
# Wine's refusal is a failure instead of a skip.
z32_windows_required() {
  [ "${Z32_REQUIRE_WINDOWS:-0}" = 1 ]
}
