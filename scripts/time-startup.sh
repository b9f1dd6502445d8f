#!/usr/bin/env bash
# Times the program's start-up (start to main window mapped) against a bare Qt Widgets window built beside
# it, in turns under a private X server, and prints the ratio of the medians.
#   scripts/time-startup.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is a configured build with the tests on (default build); best a release build:
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-10}"
cmake --build "$build" --target Kestralogix kx_bare_window kx_startup_time kx_distributor_dci KXAPI32A
program_dir="$(sed -n 's/^KX_PROGRAM_OUTPUT_DIR:INTERNAL=//p' "$build/CMakeCache.txt")"
exec "$build/benchmarks/kx_startup_time" "$runs" \
    "Morvil Kestralogix" "$program_dir/Kestralogix" \
    "Bare Qt window" "$program_dir/kx_bare_window"
