#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds the suite again under
# AddressSanitizer (with leak detection) and UndefinedBehaviorSanitizer into build-asan/ (or
# $VELMORA_ASAN_BUILD_DIR) and runs it there, where any sanitizer report fails its test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

build="${VELMORA_BUILD_DIR:-$root/build}"
VELMORA_BUILD_DIR="$build" "$root/scripts/build.sh"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300

asan_build="${VELMORA_ASAN_BUILD_DIR:-$root/build-asan}"
VELMORA_BUILD_DIR="$asan_build" "$root/scripts/build.sh" -DVELMORA_SANITIZE=ON
ctest --test-dir "$asan_build" --output-on-failure --parallel "$(nproc)" --timeout 300
