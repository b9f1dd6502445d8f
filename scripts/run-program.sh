#!/usr/bin/env bash
# Builds the library and the program and starts the program (its arguments are the files to open). It builds
# beside them the GNOME Files module that scripts/install-file-manager-extension.sh links from there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/ensure-packages.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target Kestralogix KXAPI32A-properties

exec "$build/bin/Kestralogix" "$@"
