#!/usr/bin/env bash
# Builds the library and the program and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"

program="$build/app/Kestralogix"
if [ ! -x "$program" ]; then
    echo "Built the device library ($build/lib/libKXAPI32A.so). The Kestralogix program is not there yet."
    exit 0
fi
exec "$program" "$@"
