#!/usr/bin/env bash
# Start-up benchmark of velmorax under Xvfb: the time from process start to the first visible main window
# and the resident memory 5 s later, against a bare Qt Widgets window on the same machine.
#
#   scripts/bench-startup.sh [build-dir] [runs]
#
# Needs velmorax, data/app.so, velmora_bare_window and velmora_first_window_probe built in build-dir (default
# build/ or $VELMORA_BUILD_DIR), Xvfb and dbus-run-session. Targets (a benchmark, not a test): the first
# window within 2x of the bare window, and under 60 MB resident on the splash or login screen.
#
# The first-window time moves by a few milliseconds from start to start, so it is the median of `runs`
# starts (default 21) of each program, taken in turns; the resident memory barely moves and is the median
# of 3 starts that each wait the 5 s.
#
# Both programs run in one private D-Bus session, as on a desktop: without a session bus, Qt's
# accessibility bridge tries to start one the first time the event loop runs, which only delays a window
# that is shown from the event loop (velmorax waits there for the module's first frame).
set -euo pipefail
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${VELMORA_BENCH_IN_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "bench-startup: needs dbus-run-session" >&2; exit 1; }
    VELMORA_BENCH_IN_SESSION=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
fi
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-${VELMORA_BUILD_DIR:-$root/build}}")"
runs="${2:-21}"
memory_runs=3
velmorax="$build/velmorax"
bare="$build/tests/host/velmora_bare_window"
probe="$build/tests/host/velmora_first_window_probe"
for f in "$velmorax" "$build/data/app.so" "$bare" "$probe"; do
    [ -e "$f" ] || { echo "bench-startup: $f is missing; build velmorax, app, velmora_bare_window and velmora_first_window_probe" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "bench-startup: needs Xvfb" >&2; exit 1; }

# Xvfb writes its display number to the given descriptor once it accepts clients.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "bench-startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
unset QT_QPA_PLATFORM

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

declare -a bare_ms bare_kb host_ms host_kb
for i in $(seq "$runs"); do
    # A pause after each start, so that neither program starts while the X server still tears down the
    # other's window.
    read -r ms _ < <("$probe" "BareQtWindow" 0 "$bare" 2>/dev/null); bare_ms+=("$ms"); sleep 0.5
    read -r ms _ < <("$probe" "Velmora" 0 "$velmorax" 2>/dev/null); host_ms+=("$ms"); sleep 0.5
    echo "start $i: bare ${bare_ms[-1]} ms; velmorax ${host_ms[-1]} ms"
done
for i in $(seq "$memory_runs"); do
    read -r _ kb < <("$probe" "BareQtWindow" 5000 "$bare" 2>/dev/null); bare_kb+=("$kb")
    read -r _ kb < <("$probe" "Velmora" 5000 "$velmorax" 2>/dev/null); host_kb+=("$kb")
    echo "memory $i: bare ${bare_kb[-1]} KiB; velmorax ${host_kb[-1]} KiB"
done
b_ms=$(printf '%s\n' "${bare_ms[@]}" | median)
h_ms=$(printf '%s\n' "${host_ms[@]}" | median)
b_kb=$(printf '%s\n' "${bare_kb[@]}" | median)
h_kb=$(printf '%s\n' "${host_kb[@]}" | median)
ratio=$(awk -v h="$h_ms" -v b="$b_ms" 'BEGIN { printf "%.2f", (b > 0 ? h / b : 0) }')
echo "median of $runs: first window bare ${b_ms} ms, velmorax ${h_ms} ms (ratio ${ratio}, target <= 2.00)"
echo "median of $memory_runs: resident 5 s later bare $((${b_kb%.*} / 1024)) MB, velmorax $((${h_kb%.*} / 1024)) MB (target < 60 MB)"
