#!/usr/bin/env bash
# Builds every fuzz target for libFuzzer with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in
# build/fuzz) and runs each for SECONDS (default 60) on a copy of its seed folder, so that the seeds in the
# tree stay as they are. A crash, leak, hang or single allocation above 256 MB stops the run with the target's
# report and its input.
#   bash scripts/run-fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
# clang's runtime libraries (libFuzzer's and the sanitizers') are only recommended by its packages, which
# ensure-packages.sh installs without their recommendations.
bash scripts/ensure-packages.sh clang-14 libclang-rt-14-dev

build=build/fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export KESTRALOGIX_CONFIG_DIR="$work/config"
mkdir -p "$KESTRALOGIX_CONFIG_DIR"
for target in "$build"/fuzz/*_fuzz; do
    name="$(basename "$target" _fuzz)"
    corpus="$work/corpus/$name"
    mkdir -p "$corpus"
    cp -r fuzz/corpus/"$name"/. "$corpus"/ 2>/dev/null || true
    echo "== $name: $seconds s"
    "$target" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=256 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name-" "$corpus" 2>"$work/$name.log" || {
        tail -n 60 "$work/$name.log"
        for artifact in "$work/$name"-*; do
            [ -e "$artifact" ] && cp "$artifact" . && echo "the failing input is kept as ./$(basename "$artifact")"
        done
        exit 1
    }
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec" "$work/$name.log" | tr '\n' ' '
    echo
done
