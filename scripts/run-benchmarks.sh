#!/usr/bin/env bash
# Builds the benchmarks, the simulated instruments they start and the program in the optimised configuration
# (RelWithDebInfo, no sanitizers, in build/bench: configured with the tests, which it does not build) and runs
# every benchmark program, each against the baseline it names. Extra arguments go to the Google Benchmark
# programs (for example --benchmark_repetitions=5), not to the timed runs that have a main of their own.
#   bash scripts/run-benchmarks.sh [BENCHMARK_ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=ON
cmake --build "$build" --target kx_benchmarks

export QT_QPA_PLATFORM=offscreen
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export KESTRALOGIX_CONFIG_DIR="$scratch"
status=0
for program in "$build"/benchmarks/*_benchmark; do
    echo "== $(basename "$program")"
    # The extra arguments are Google Benchmark's; the timed runs with a main of their own read their first
    # argument as a row count, so they run with their defaults.
    if grep -qE "benchmark::Initialize|BENCHMARK_MAIN" "benchmarks/$(basename "$program").cpp"; then
        "$program" "$@" || status=1
    else
        "$program" || status=1
    fi
done
echo "== the readings window and a paced download through the program"
bash scripts/time-readings.sh "$build" || status=1
exit $status
