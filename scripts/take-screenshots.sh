#!/usr/bin/env bash
# Takes the README's two pictures from the end-to-end tests' own run: the readings window, ungrouped, as the
# readings test shows it after a download from the simulated canteen thermometer, and the database editor
# with a product and its process/location just entered, as the database test shows it. The tests write their
# screenshots into the test build's screenshots/ folder; this copies the two into docs/.
# Uses the test command's build folder (build/test), configuring it as that command does when it is missing,
# and builds only the test program and the simulated thermometer it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
# clang's runtime libraries (the sanitizers') are only recommended by its packages, which ensure-packages.sh
# installs without their recommendations.
bash scripts/ensure-packages.sh clang llvm lld libclang-rt-14-dev

build=build/test
if [ -f "$build/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:.*clang++$" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=Debug -DKX_TESTS=ON -DKX_SANITIZE=ON
fi
cmake --build "$build" --target app_tests kx-thermometer

readings=ReadingsEndToEnd.DownloadedReadingsAreShownChartedCopiedPrintedAndSaved
editor=DatabaseEndToEnd.AnInstrumentsDatabaseIsEditedByKeysAndMouseAndWrittenBack
shots="$build/screenshots"
# The pictures of an earlier run go first, so that what is copied is this run's.
rm -rf "${shots:?}/$readings" "${shots:?}/$editor"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan-suppressions.txt"
(cd "$build/tests" && ./app_tests --gtest_filter="$readings:$editor")

# Each test numbers its pictures in the order it takes them: <NN>-<step>.png.
copy() {
    local folder=$1 step=$2 target=$3
    local found=("$shots/$folder"/[0-9][0-9]-"$step".png)
    if [ ${#found[@]} -ne 1 ] || [ ! -f "${found[0]}" ]; then
        echo "take-screenshots: no picture $step in $shots/$folder" >&2
        exit 1
    fi
    cp "${found[0]}" "$target"
    echo "$target"
}
mkdir -p docs
copy "$readings" view-rvwDefault docs/readings-window.png
copy "$editor" products docs/database-editor.png
