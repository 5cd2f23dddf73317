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

# What every build needs.
Z32_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev googletest libbenchmark-dev libpng-dev)
# What the tests use besides: independent readers and writers to compare with,
# and tmux, in which the dialogs' terminal driver is tested as a person uses it.
Z32_TEST_PACKAGES=(imagemagick python3-pil libstb-dev tmux)
