#!/usr/bin/env bash
# Makes GNOME Files load the data-file properties extension: links the built module into the file manager's
# extension folder (pkg-config's extensiondir of libnautilus-extension-4), which needs root. The file manager
# reads the folder when it starts: quit it (nautilus -q) and open it again. Run with --remove to take the link
# away. The module comes from the program's build (build/release, or the folder given as first argument).
set -euo pipefail
cd "$(dirname "$0")/.."

remove=0
if [ "${1:-}" = "--remove" ]; then
    remove=1
    shift
fi
build=${1:-build/release}
module="$(pwd)/$build/properties/libKXAPI32A-properties.so"
folder=$(pkg-config --variable=extensiondir libnautilus-extension-4)
if [ -z "$folder" ]; then
    echo "pkg-config knows no libnautilus-extension-4: run scripts/ensure-packages.sh first" >&2
    exit 1
fi
link="$folder/libKXAPI32A-properties.so"

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
if [ "$remove" -eq 1 ]; then
    $sudo rm -f "$link"
    echo "Removed $link"
    exit 0
fi
if [ ! -f "$module" ]; then
    echo "No module at $module: build the target KXAPI32A-properties in $build first" >&2
    exit 1
fi
$sudo mkdir -p "$folder"
$sudo ln -sfn "$module" "$link"
echo "Linked $link -> $module; restart GNOME Files (nautilus -q) to load it."
