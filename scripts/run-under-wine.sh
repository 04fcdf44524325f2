#!/usr/bin/env bash
# Runs a Windows program under wine64 on a private Xvfb display (tests/support/with_xvfb.sh: the server picks
# its display number itself, so runs at the same time never race for one), with a wine prefix of its own
# beside the program (made on first use, a few seconds). Exits 77 when wine64 or Xvfb is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$1"
shift
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ] || ! command -v Xvfb >/dev/null; then
    echo "run-under-wine: wine64 or Xvfb is not installed"
    exit 77
fi
export WINEPREFIX="${WINEPREFIX:-$(dirname "$(realpath "$program")")/wine-prefix}"
export HOME="${HOME:-$WINEPREFIX}"   # wine wants a home folder, which a CI environment may lack
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installers
# A screen that holds the phone-shaped window at its full height.
VELMORA_XVFB_SCREEN=1280x1024x24 exec "$root/tests/support/with_xvfb.sh" "$wine" "$program" "$@"
