#!/usr/bin/env bash
# The install as a user gets it: `cmake --install BUILD --prefix DIR`, then
# every relative link of the installed documents leads to an installed file,
# the installed zfhost's help names the installed guide, and man reads the
# manual page.
#
# usage: install-check.sh CMAKE BUILD_DIR DIR
# Z32_PROGRAM_EMULATOR: the words that start a cross build's programs.
set -euo pipefail
cmake="$1" build="$2"
rm -rf "$3"
mkdir -p "$3"
dir="$(cd "$3" && pwd)"
"$cmake" --install "$build" --prefix "$dir" >/dev/null
doc="$dir/share/doc/z32bmp"
status=0
for md in "$doc/README.md" "$doc"/docs/*.md "$doc"/docs/dialogs/*.md; do
  while IFS= read -r link; do
    case "$link" in http*|'#'*) continue ;; esac
    target="$(dirname "$md")/${link%%#*}"
    if [ ! -e "$target" ]; then
      echo "${md#"$doc"/} links $link, which is not installed" >&2
      status=1
    fi
  done < <(grep -o '](\([^)]*\))' "$md" | sed 's/^](//; s/)$//')
done
[ -f "$doc/docs/zfhost.md" ] || { echo "the guide docs/zfhost.md is not installed" >&2; status=1; }
# shellcheck disable=SC2086 # the emulator's words
if ! ${Z32_PROGRAM_EMULATOR:-} "$dir/bin/zfhost" --help | tr -s ' \n' ' ' | grep -qF "The guide: $doc/docs/zfhost.md"; then
  echo "the installed zfhost's help does not name $doc/docs/zfhost.md" >&2
  status=1
fi
page="$dir/share/man/man1/zfhost.1"
if [ ! -s "$page" ]; then
  echo "no manual page $page" >&2
  status=1
elif command -v man >/dev/null; then
  warnings="$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)"
  if [ -n "$warnings" ]; then
    echo "man reports problems in $page: $warnings" >&2
    status=1
  fi
fi
exit "$status"
