#!/usr/bin/env bash
# Runs a Windows program under wine64 on a private Xvfb display, with a wine prefix of its own beside the
# program (made on first use, a few seconds). Exits 77 when wine64 or xvfb-run is missing.
set -euo pipefail
program="$1"
shift
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ] || ! command -v xvfb-run >/dev/null; then
    echo "run-under-wine: wine64 or xvfb-run is not installed"
    exit 77
fi
export WINEPREFIX="${WINEPREFIX:-$(dirname "$(realpath "$program")")/wine-prefix}"
export HOME="${HOME:-$WINEPREFIX}"   # wine wants a home folder, which a CI environment may lack
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installers
exec xvfb-run -a "$wine" "$program" "$@"
