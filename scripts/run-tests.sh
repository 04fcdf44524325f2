#!/usr/bin/env bash
# Installs what is missing and builds twice, each build with the tests at home there (VELMORA_SPLIT_SUITE,
# tests/CMakeLists.txt): into build/ (or $VELMORA_BUILD_DIR) as the client ships (GCC, -O2), where the tests
# of the features and the app run, and those with the shipped build's time limits and trials; and with
# Clang under AddressSanitizer (with leak detection) and UndefinedBehaviorSanitizer into build-asan/ (or
# $VELMORA_ASAN_BUILD_DIR), where the tests of the layers below the features run, and those whose client
# processes or real media run the whole client, and any sanitizer report fails its test. Clang compiles
# the unoptimised, instrumented build in about half of GCC's time, and a second compiler's warnings come
# with it.
# Both builds are unity builds (cmake/unity_build.cmake). While the tests run, scripts/check-standalone.py
# compiles every source of a unity batch on its own, with nothing before it but what it includes itself
# (Clang's syntax check, with the command of the build that compiled it), so that no source compiles only
# after what another source of its batch included or declared. The tests wait on client processes,
# sockets and timers for most of their run: the check runs in the idle scheduling class, on what CPU time
# they leave unused, and the command waits for it at the end.
# Each of the five steps ends with a line "run-tests: <step> took <wall> s (CPU <user> s user, <system> s
# system)"; scripts/bench-ci.sh reads them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# step <name> <command>...: runs the command and reports its wall and CPU time (its children's included).
step() {
    local name="$1"; shift
    local TIMEFORMAT="run-tests: $name took %R s (CPU %U s user, %S s system)"
    time "$@"
}

build="${VELMORA_BUILD_DIR:-$root/build}"
# Most tests spend most of their time waiting on client processes, sockets and timers: ctest runs two per
# CPU, and a test that keeps more than half a CPU busy counts as that many (velmora_busy_tests).
jobs=$(( 2 * $(nproc) ))
step build env VELMORA_BUILD_DIR="$build" VELMORA_BUILD_TARGETS=all "$root/scripts/build.sh" -DVELMORA_SPLIT_SUITE=ON
asan_build="${VELMORA_ASAN_BUILD_DIR:-$root/build-asan}"
step "sanitized build" env VELMORA_BUILD_DIR="$asan_build" VELMORA_BUILD_TARGETS=all "$root/scripts/build.sh" -DVELMORA_SANITIZE=ON \
    -DVELMORA_SPLIT_SUITE=ON -DCMAKE_CXX_COMPILER=clang++

# In a process group of its own (job control on while it starts), so that a failed test run stops it whole.
check_log="$asan_build/standalone-check.log"
set -m
step "standalone check" chrt --idle 0 python3 "$root/scripts/check-standalone.py" "$asan_build" "$build" \
    < /dev/null > "$check_log" 2>&1 &
check=$!
set +m
trap 'kill -- "-$check" 2>/dev/null || true' EXIT

step ctest ctest --test-dir "$build" --label-regex '^(normal_build|shipped_build)$' --output-on-failure \
    --parallel "$jobs" --timeout 300
step "sanitized ctest" ctest --test-dir "$asan_build" --label-exclude '^normal_build$' --output-on-failure \
    --parallel "$jobs" --timeout 300

check_status=0
wait "$check" || check_status=$?
cat "$check_log"
exit "$check_status"
