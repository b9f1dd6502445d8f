#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test. Beside them it builds
# what the README's other commands build, configured as they configure it, so that a break in any of them fails
# here too (their log: build/command-builds.log).
set -euo pipefail
cd "$(dirname "$0")/.."
# The test build is compiled by clang: the same sanitizers as GCC's, in well under half GCC's time for the
# tests' own code, which is most of what this build compiles. The program's own build stays with GCC. Its
# sanitizers name functions and lines in their reports through llvm-symbolizer (the llvm package); LLVM's linker
# (lld) links its programs. clang's runtime libraries (the sanitizers', libFuzzer) are only recommended by clang's
# packages, and ensure-packages.sh installs without recommendations; the fuzz build names clang-14.
bash scripts/ensure-packages.sh clang clang-14 libclang-rt-14-dev llvm lld

# The other commands' builds run at idle priority: they take only what the test build and the tests leave of the
# processors, and the tests, which spend most of their time waiting on simulated lines, timers and windows,
# leave most of it. One job a processor unless the caller sets CMAKE_BUILD_PARALLEL_LEVEL, as more would only
# hold more memory. They run in a process group of their own, stopped if this command stops first.
command_builds() {
    # The program and the file manager's module (scripts/run-program.sh, build/release) compile and link exactly
    # as they do in the benchmark command's configuration, which builds them too: their folder is configured, and
    # built only if the two differ.
    local release_targets=(Kestralogix KXAPI32A-properties)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=ON
    if ! cmp -s <(ninja -C build/release -t commands "${release_targets[@]}" | sed 's#build/release#build/#g') \
        <(ninja -C build/bench -t commands "${release_targets[@]}" | sed 's#build/bench#build/#g'); then
        cmake --build build/release --target "${release_targets[@]}"
    fi
    # The fuzz build (scripts/run-fuzz.sh) compiles the fuzz targets with the clang and the warnings of the test
    # build, which builds each of them with a replay main; only its configuration and the link with libFuzzer are
    # its own, checked on the target with the fewest dependencies.
    cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
    cmake --build build/fuzz --target AppDistributorInfo_fuzz
    # The benchmark command (scripts/run-benchmarks.sh, build/bench), and the module.
    cmake --build build/bench --target kx_benchmarks KXAPI32A-properties
}
mkdir -p build
log=build/command-builds.log
set -m
(
    # Idle scheduling where the system allows it; the lowest niceness in any case.
    chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 || true
    renice -n 19 -p "$BASHPID" >/dev/null
    export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
    TIMEFORMAT="the other commands' builds: %0R s, processor time %0U s user, %0S s system"
    time command_builds
) </dev/null >"$log" 2>&1 &
builds=$!
set +m
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT

build=build/test
# A folder configured with another compiler starts afresh: CMake cannot change a folder's compiler in place.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++$" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
TIMEFORMAT="== the test build: %0R s"
time {
    cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
        -DKX_TESTS=ON -DKX_SANITIZE=ON
    cmake --build "$build"
}

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Most test time is spent waiting on simulated lines, timers and windows (on two cores the tests keep them
# about a third busy), so two more tests run than there are cores, as ninja does with its jobs.
status=0
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(($(nproc) + 2))" || status=1

echo "== the other commands' builds (the program's and its module's, the benchmarks', the fuzz build's)"
TIMEFORMAT="waited for them after the tests: %0R s"
if time wait "$builds"; then
    tail -n 1 "$log"
else
    # The log without ninja's progress lines: the failing commands and what the compiler said.
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" || true
    echo "the build of another command failed (its whole log: $log)"
    status=1
fi
exit $status
