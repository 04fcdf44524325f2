#!/usr/bin/env bash
# Configures and builds everything into build/ (or $VELMORA_BUILD_DIR), with $VELMORA_BUILD_JOBS parallel jobs
# (default: one per CPU this process may use). $VELMORA_BUILD_TARGETS names what to build (default: all
# all_benchmarks; scripts/run-tests.sh leaves the benchmarks out). It builds every test unless an argument
# says -DVELMORA_SPLIT_SUITE=ON (scripts/run-tests.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_BUILD_DIR:-$root/build}"
# Line tables only: enough for a sanitizer's or a debugger's backtrace, and a tenth of the full debug
# information's disk. Arguments given to this script come after, so they can override it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DVELMORA_SPLIT_SUITE=OFF "$@"
read -r -a targets <<< "${VELMORA_BUILD_TARGETS:-all all_benchmarks}"
cmake --build "$build" --parallel "${VELMORA_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
