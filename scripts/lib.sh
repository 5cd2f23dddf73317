# Shared by run.sh and test.sh: installing missing Debian packages.
# Source it; it defines z32_install_missing PACKAGE...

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
