#!/usr/bin/env bash
# Runs a Windows program under wine64 in the project's private prefix.
# IRPROBE_WINE_LIBDIR (a Unix path) is put on the program's library search
# path through WINEPATH. Usage: tools/wine-run.sh program.exe [args...]
#
# The prefix is IRPROBE_WINEPREFIX, by default build/wineprefix in this
# checkout. This is the one place that default is defined: tools/demo.sh,
# tools/test.sh and the tests all run wine through this script.
set -euo pipefail
export WINEPREFIX="${IRPROBE_WINEPREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
fi
if [ -n "${IRPROBE_WINE_LIBDIR:-}" ]; then
  # winepath starts wine itself and, on a loaded machine, now and then
  # answers nothing (a wineserver going down as another run ends): try again
  # rather than run the program without its library folder.
  WINEPATH=""
  for attempt in 1 2 3 4 5; do
    WINEPATH="$(winepath -w "$IRPROBE_WINE_LIBDIR" 2>/dev/null || true)"
    [ -n "$WINEPATH" ] && break
    sleep "$attempt"
  done
  if [ -z "$WINEPATH" ]; then
    echo "wine-run.sh: winepath gave no Windows path for $IRPROBE_WINE_LIBDIR" >&2
    exit 125
  fi
  export WINEPATH
fi
exec wine "$@"
