#!/bin/sh
# The Wine session of the Windows tests: "start" prepares the prefix (a copy
# of a template made once per build folder) and starts the server and the
# desktop; "stop" ends them. CTest runs it as the setup and cleanup of the
# "wine" fixture, with WINEPREFIX and the rest of the environment set.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the prefix folder}"
export WINEARCH="${WINEARCH:-win32}" WINEDEBUG="${WINEDEBUG:--all}" LC_ALL="${LC_ALL:-C}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"
template="${WINEPREFIX}-template"

make_template() {
  rm -rf "$template" "$template.tmp"
  WINEPREFIX="$template.tmp" wineboot -i >/dev/null 2>&1
  # Without a display, windows (and so dialogs) need the null graphics driver.
  WINEPREFIX="$template.tmp" wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # A crash ends the program with a backtrace instead of waiting in a dialog.
  WINEPREFIX="$template.tmp" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1
  # The desktop process keeps the driver it was started with: end the session
  # so that the next one starts with the null driver.
  WINEPREFIX="$template.tmp" wineserver -w
  mv "$template.tmp" "$template"
}

case "${1:-}" in
start)
  mkdir -p "${XDG_CONFIG_HOME:-/tmp}" "${XDG_DATA_HOME:-/tmp}"
  wineserver -k >/dev/null 2>&1 || true
  [ -f "$template/system.reg" ] || make_template
  # Each run starts from the template: no settings file or profile entry of
  # an earlier run leaks into this one.
  rm -rf "$WINEPREFIX"
  cp -a "$template" "$WINEPREFIX"
  wineserver -p >/dev/null 2>&1
  wine rundll32 user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
  echo "wine session started in $WINEPREFIX"
  ;;
stop)
  wineserver -k >/dev/null 2>&1 || true
  echo "wine session ended"
  ;;
*)
  echo "usage: $0 start|stop" >&2
  exit 2
  ;;
esac
