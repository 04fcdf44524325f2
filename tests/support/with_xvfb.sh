#!/bin/sh
# with_xvfb.sh COMMAND [ARGS...]
#
# Runs COMMAND with DISPLAY set to a private Xvfb server (640x480, 24 bits, unless $VELMORA_XVFB_SCREEN
# gives Xvfb's WIDTHxHEIGHTxDEPTH) that ends with it.
# Xvfb names its display on a descriptor once it accepts connections (-displayfd, so parallel tests never
# race for a number), and never resets (-noreset): by default an X server resets whenever its last client
# disconnects, and a connection opened during that reset fails with "Unable to open display".
set -eu
display_file=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 "${VELMORA_XVFB_SCREEN:-640x480x24}" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
# A loaded machine can take seconds to start it; give up only when it has ended or after a minute.
for _ in $(seq 1 600); do
    grep -q '^[0-9][0-9]*$' "$display_file" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$display_file" || { echo "with_xvfb: Xvfb did not start" >&2; exit 1; }
# With a display and no session bus, libdbus would fork dbus-launch from the program's D-Bus thread; a fork
# in a threaded program can catch the allocator's lock held by another thread and hang in the child. No test
# under Xvfb needs a session bus of its own: none is looked for unless one was given.
export DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-disabled:}"
DISPLAY=":$(cat "$display_file")" "$@"
