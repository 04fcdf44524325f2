#!/bin/sh
# with_xvfb.sh COMMAND [ARGS...]
#
# Runs COMMAND with DISPLAY set to a private Xvfb server (640x480, 24 bits) that ends with it.
set -eu
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.05
done
[ -s "$display_file" ] || { echo "with_xvfb: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$display_file")" "$@"
