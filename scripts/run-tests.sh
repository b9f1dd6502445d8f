#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# The test build is compiled by clang: the same sanitizers as GCC's, in well under half GCC's time for the
# tests' own code, which is most of what this build compiles. The program's own build stays with GCC. Its
# sanitizers name functions and lines in their reports through llvm-symbolizer (the llvm package); LLVM's linker
# (lld) links its programs.
bash scripts/ensure-packages.sh clang llvm lld

build=build/test
# A folder configured with another compiler starts afresh: CMake cannot change a folder's compiler in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++$" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DKX_TESTS=ON -DKX_SANITIZE=ON
cmake --build "$build"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Most test time is spent waiting on simulated lines, timers and windows (on two cores the tests keep them
# about a third busy), so two more tests run than there are cores, as ninja does with its jobs.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(($(nproc) + 2))"
