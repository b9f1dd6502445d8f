#!/usr/bin/env bash
# Builds the library and the program and starts the program (its arguments are the files to open).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target Kestralogix

exec "$build/bin/Kestralogix" "$@"
