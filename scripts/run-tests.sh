#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_TESTS=ON -DKX_SANITIZE=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Most test time is spent waiting on simulated lines, timers and windows (on two cores the tests keep them
# about a third busy), so two more tests run than there are cores, as ninja does with its jobs.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(($(nproc) + 2))"
