#!/usr/bin/env bash
# Cross-compiles the Win32 host (host/windows with the portable rules of host/core, no Qt) with
# MinGW-w64 into the given folder (default build/windows). Exits 77 when the cross compiler is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/build/windows}"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "cross-build-windows: x86_64-w64-mingw32-g++-posix is not installed (g++-mingw-w64-x86-64-posix)"
    exit 77
fi
cmake -S "$root/host/windows" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64-posix.cmake" >/dev/null
cmake --build "$out" --parallel "${VELMORA_CROSS_JOBS:-2}"
echo "cross-build-windows: built $out/velmorax.exe and $out/velmorax_win32_test.exe"
