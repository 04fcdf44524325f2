#!/usr/bin/env bash
# Start-up benchmark of velmorax under Xvfb: the time from process start to the first visible main window
# and the resident memory 5 s later, against a bare Qt Widgets window on the same machine.
#
#   scripts/bench-startup.sh [build-dir] [runs]
#
# Needs velmorax, data/app.so and velmora_bare_window built in build-dir (default build/ or
# $VELMORA_BUILD_DIR), Xvfb and xwininfo (x11-utils). Targets (a benchmark, not a test): the first window
# within 1.5x of the bare window, and under 60 MB resident on the splash or login screen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-${VELMORA_BUILD_DIR:-$root/build}}")"
runs="${2:-5}"
velmorax="$build/velmorax"
bare="$build/tests/host/velmora_bare_window"
for f in "$velmorax" "$build/data/app.so" "$bare"; do
    [ -e "$f" ] || { echo "bench-startup: $f is missing; build velmorax, app and velmora_bare_window" >&2; exit 1; }
done
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "bench-startup: needs Xvfb and xwininfo" >&2; exit 1; }

display=":$((RANDOM % 400 + 200))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do xwininfo -display "$display" -root >/dev/null 2>&1 && break; sleep 0.05; done
export DISPLAY="$display"
unset QT_QPA_PLATFORM

now_ms() { date +%s%3N; }

# Prints "<ms to first visible window> <resident KiB 5 s later>" for one start of $1 whose window is titled $2.
measure() {
    local program="$1" title="$2" start pid shown=""
    start=$(now_ms)
    "$program" >/dev/null 2>&1 &
    pid=$!
    while [ -z "$shown" ]; do
        if xwininfo -display "$display" -name "$title" 2>/dev/null | grep -q 'IsViewable'; then
            shown=$(( $(now_ms) - start ))
        elif ! kill -0 "$pid" 2>/dev/null; then
            echo "bench-startup: $program ended before showing a window" >&2; return 1
        elif [ $(( $(now_ms) - start )) -gt 30000 ]; then
            echo "bench-startup: no window from $program within 30 s" >&2; kill "$pid"; return 1
        fi
    done
    sleep 5
    local rss
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$shown $rss"
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }

declare -a bare_ms bare_kb host_ms host_kb
for i in $(seq "$runs"); do
    read -r ms kb < <(measure "$bare" "BareQtWindow"); bare_ms+=("$ms"); bare_kb+=("$kb")
    read -r ms kb < <(measure "$velmorax" "Velmora"); host_ms+=("$ms"); host_kb+=("$kb")
    echo "run $i: bare ${bare_ms[-1]} ms ${bare_kb[-1]} KiB; velmorax ${host_ms[-1]} ms ${host_kb[-1]} KiB"
done
b_ms=$(printf '%s\n' "${bare_ms[@]}" | median)
h_ms=$(printf '%s\n' "${host_ms[@]}" | median)
b_kb=$(printf '%s\n' "${bare_kb[@]}" | median)
h_kb=$(printf '%s\n' "${host_kb[@]}" | median)
ratio=$(awk -v h="$h_ms" -v b="$b_ms" 'BEGIN { printf "%.2f", (b > 0 ? h / b : 0) }')
echo "median of $runs: first window bare ${b_ms} ms, velmorax ${h_ms} ms (ratio ${ratio}, target <= 1.50)"
echo "median of $runs: resident 5 s later bare $((b_kb / 1024)) MB, velmorax $((h_kb / 1024)) MB (target < 60 MB)"
