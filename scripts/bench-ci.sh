#!/usr/bin/env bash
# What CI costs, cold: runs the README's test command (scripts/run-tests.sh) in a fresh clone of this
# repository's HEAD, with an empty compiler cache, restricted to two CPUs, and prints the wall time of each
# step (the builds, the standalone check, the ctest runs; with the CPU time they took) and the disk both
# build folders take.
#
#   scripts/bench-ci.sh
#
# Environment:
#   VELMORA_BENCH_CPUS     CPUs to run on, as taskset takes them (default 0,1)
#   VELMORA_BENCH_DIR      where the clone, its compiler cache and the run's temporary files go (default a new
#                          folder under $TMPDIR or /tmp); removed at the end unless VELMORA_BENCH_KEEP=1.
#                          Needs about 6 GB.
#   VELMORA_BENCH_COMMAND  what to run in the clone instead of scripts/run-tests.sh (to try the script)
#
# Only committed work is measured. Needs root, as scripts/run-tests.sh does, and takes about 35 minutes on
# two CPUs. The build and the tests share the CPUs with whatever else runs on the machine: the budget (45
# minutes) holds with the machine's other CPUs busy (another build, stress), and a comparison runs its two
# sides at the same time on two pairs of CPUs. Runs at the same time share nothing: each has its own clone,
# build folders, compiler cache, temporary folder and XDG folders (the tests' services listen on ports the
# system picks, their X displays and sound servers are their own). The run's log (the tests' own lines)
# stays in the folder with VELMORA_BENCH_KEEP=1.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpus="${VELMORA_BENCH_CPUS:-0,1}"
command="${VELMORA_BENCH_COMMAND:-scripts/run-tests.sh}"
work="${VELMORA_BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench-ci.XXXXXX")}"
mkdir -p "$work"
if [ "${VELMORA_BENCH_KEEP:-0}" != 1 ]; then
    trap 'rm -rf "$work"' EXIT
fi

clone="$work/velmora"
commit="$(git -C "$root" rev-parse HEAD)"
git clone --quiet --no-hardlinks "$root" "$clone"
git -C "$clone" checkout --quiet --detach "$commit"

# An empty cache of its own (configured here, so that no ccache.conf of the machine applies), and the build
# folders where scripts/run-tests.sh puts them by default.
export CCACHE_DIR="$work/ccache"
mkdir -p "$CCACHE_DIR"
unset VELMORA_BUILD_DIR VELMORA_ASAN_BUILD_DIR VELMORA_BUILD_JOBS CCACHE_CONFIGPATH
# Temporary files and what programs keep per user (preferences, caches, the runtime folder) in the run's own
# folders, so that runs at the same time never meet there. HOME stays: the tools are found through it.
export TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/xdg/runtime" XDG_DATA_HOME="$work/xdg/data" \
    XDG_CONFIG_HOME="$work/xdg/config" XDG_CACHE_HOME="$work/xdg/cache" XDG_STATE_HOME="$work/xdg/state"
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

log="$work/run.log"
echo "bench-ci: commit $commit on CPUs $cpus (nproc $(taskset -c "$cpus" nproc)), log $log"
start=$(date +%s)
status=0
(cd "$clone" && taskset -c "$cpus" bash -c "$command") > "$log" 2>&1 || status=$?
end=$(date +%s)

echo "bench-ci: $command exited with $status after $(( (end - start) / 60 )) min $(( (end - start) % 60 )) s"
grep '^run-tests: .* took ' "$log" || true
for folder in build build-asan; do
    if [ -d "$clone/$folder" ]; then
        echo "bench-ci: $folder takes $(du -sh "$clone/$folder" | cut -f1)"
    fi
done
echo "bench-ci: both build folders take $(du -shc "$clone"/build "$clone"/build-asan 2>/dev/null | tail -1 | cut -f1)"
echo "bench-ci: the compiler cache took $(du -sh "$CCACHE_DIR" | cut -f1)"
if [ "$status" -ne 0 ]; then
    echo "bench-ci: the run failed; the end of its log:"
    tail -n 40 "$log"
fi
exit "$status"
