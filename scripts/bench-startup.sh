#!/usr/bin/env bash
# Start-up benchmark of velmorax under Xvfb: the time from process start to the first visible main window
# and the resident memory 5 s later, against a bare Qt Widgets window on the same machine; once signed out
# (the sign-in page) and once signed in (the workspace home, against the test service).
#
#   scripts/bench-startup.sh [build-dir] [runs]
#
# Needs velmorax, data/app.so, velmora_bare_window and velmora_first_window_probe built in build-dir (default
# build/ or $VELMORA_BUILD_DIR), Xvfb and dbus-run-session. The signed-in case also needs velmora_sign_in and
# velmora_testservice, gnome-keyring, and a build whose service address is the local test service
# (`-DVELMORA_API_BASE_URL=http://127.0.0.1:<port>`, as scripts/run-client.sh makes it); without that it is
# left out. Targets (a benchmark, not a test): the first window within 2x of the bare window signed out and
# 1.8x signed in, and under 60 MB resident.
#
# The first-window time moves by a few milliseconds from start to start, so it is the median of `runs`
# starts (default 21) of each program, taken in turns; the resident memory barely moves and is the median
# of 3 starts that each wait the 5 s. Each case ends with lines "figure startup.<case>.<what> <value>" for
# scripts/bench.sh.
#
# Both programs run in one private D-Bus session, as on a desktop: without a session bus, Qt's
# accessibility bridge tries to start one the first time the event loop runs, which only delays a window
# that is shown from the event loop (velmorax waits there for the module's first frame). The signed-in case
# runs in a session of its own with a Secret Service (tests/support/with_secret_service.sh), where
# velmora_sign_in stores alice's session before the starts, as scripts/run-client.sh --people does.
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
sign_in="$build/tools/velmora_sign_in"
service="$build/tools/velmora_testservice"

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }'; } # KiB to MB

# start TITLE SETTLE-MS PROGRAM: one start through the probe, "<ms> <KiB>"; "- -" when the probe gave up.
start() {
    local line
    line=$("$probe" "$1" "$2" "$3" 2>/dev/null) || line="- -"
    # A pause after each start, so that neither program starts while the X server still tears down the
    # other's window.
    sleep 0.5
    echo "$line"
}

# measure CASE: the starts of both programs in turns, then their resident memory; prints the figures. A
# start the probe gave up on is left out.
measure() {
    local case="$1" bare_ms bare_kb host_ms host_kb i
    local -a bare_times=() bare_memory=() host_times=() host_memory=()
    for i in $(seq "$runs"); do
        read -r bare_ms _ < <(start "BareQtWindow" 0 "$bare")
        read -r host_ms _ < <(start "Velmora" 0 "$velmorax")
        [ "$bare_ms" = - ] || bare_times+=("$bare_ms")
        [ "$host_ms" = - ] || host_times+=("$host_ms")
        echo "$case, start $i: bare $bare_ms ms; velmorax $host_ms ms"
    done
    for i in $(seq "$memory_runs"); do
        read -r _ bare_kb < <(start "BareQtWindow" 5000 "$bare")
        read -r _ host_kb < <(start "Velmora" 5000 "$velmorax")
        [ "$bare_kb" = - ] || bare_memory+=("$bare_kb")
        [ "$host_kb" = - ] || host_memory+=("$host_kb")
        echo "$case, memory $i: bare $bare_kb KiB; velmorax $host_kb KiB"
    done
    if [ ${#bare_times[@]} -eq 0 ] || [ ${#host_times[@]} -eq 0 ] || [ ${#bare_memory[@]} -eq 0 ] ||
        [ ${#host_memory[@]} -eq 0 ]; then
        echo "bench-startup: $case: no window from one of the programs" >&2
        return 1
    fi
    local b_ms h_ms b_kb h_kb ratio
    b_ms=$(printf '%s\n' "${bare_times[@]}" | median)
    h_ms=$(printf '%s\n' "${host_times[@]}" | median)
    b_kb=$(printf '%s\n' "${bare_memory[@]}" | median)
    h_kb=$(printf '%s\n' "${host_memory[@]}" | median)
    ratio=$(awk -v h="$h_ms" -v b="$b_ms" 'BEGIN { printf "%.2f", (b > 0 ? h / b : 0) }')
    echo "$case, median of ${#bare_times[@]} and ${#host_times[@]} starts: first window bare ${b_ms} ms," \
        "velmorax ${h_ms} ms (ratio ${ratio})"
    echo "$case, median of ${#bare_memory[@]} and ${#host_memory[@]}: resident 5 s later bare $(mb "$b_kb") MB," \
        "velmorax $(mb "$h_kb") MB"
    echo "figure startup.$case.ratio $ratio"
    echo "figure startup.$case.resident_mb $(mb "$h_kb")"
}

# Inside the signed-in case's own session (below): store alice's session, then measure.
if [ -n "${VELMORA_BENCH_SIGNED_IN:-}" ]; then
    "$sign_in" "$VELMORA_BENCH_SIGNED_IN" alice alice-password
    measure signed_in
    exit
fi

for f in "$velmorax" "$build/data/app.so" "$bare" "$probe"; do
    [ -e "$f" ] || { echo "bench-startup: $f is missing; build velmorax, app, velmora_bare_window and velmora_first_window_probe" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "bench-startup: needs Xvfb" >&2; exit 1; }

# Xvfb writes its display number to the given descriptor once it accepts clients.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
service_pid=
trap 'kill "$xvfb_pid" ${service_pid:+"$service_pid"} 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 200); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "bench-startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
unset QT_QPA_PLATFORM

measure signed_out

# The signed-in case, against the test service at the address the client was built for.
service_url=$(sed -n 's|^VELMORA_API_BASE_URL:STRING=\(http://127\.0\.0\.1:[0-9]*\)/*$|\1|p' "$build/CMakeCache.txt")
if [ -z "$service_url" ] || [ ! -e "$sign_in" ] || [ ! -e "$service" ]; then
    echo "bench-startup: signed in: left out; it needs velmora_sign_in, velmora_testservice and a build for the local" \
        "test service (-DVELMORA_API_BASE_URL=http://127.0.0.1:18080)" >&2
    exit 0
fi
# The service exits when its standard input closes, that is when this script ends.
coproc service_process { exec "$service" --port "${service_url##*:}" --exit-on-stdin-eof; }
service_pid=$service_process_PID
read -r _ <&"${service_process[0]}"
VELMORA_BENCH_SIGNED_IN="$service_url" "$root/tests/support/with_secret_service.sh" "$0" "$build" "$runs"
