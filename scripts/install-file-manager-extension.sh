#!/usr/bin/env bash
# Makes GNOME Files know the program's files:
#   - the data-file properties extension: links the built module into the file manager's extension folder
#     (pkg-config's extensiondir of libnautilus-extension-4);
#   - the file types: a shared MIME-info entry that names the program's data files (.kxd) and database template
#     files (.kxt), known by their extension and by the magic at their start, with an icon for each, under
#     the shared data folder DATADIR (default /usr/local/share, which the desktop searches); the MIME database
#     and the icon cache there are brought up to date.
# Folders the user may not write to are written through sudo. The file manager reads its extensions when it
# starts: quit it (nautilus -q) and open it again. Run with --remove to take all of it away again. The module
# comes from the program's build (build/release, or the folder given as first argument), which
# scripts/run-program.sh builds beside the program; when it is not there yet, this builds it first.
set -euo pipefail
cd "$(dirname "$0")/.."

remove=0
if [ "${1:-}" = "--remove" ]; then
    remove=1
    shift
fi
build=${1:-build/release}
case "$build" in
/*) ;;
*) build="$(pwd)/$build" ;;
esac
module="$build/properties/libKXAPI32A-properties.so"
if [ "$remove" -eq 0 ] && [ ! -f "$module" ]; then
    # A folder not yet configured is configured as scripts/run-program.sh configures build/release.
    bash scripts/ensure-packages.sh
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$build" --target KXAPI32A-properties
fi
folder=$(pkg-config --variable=extensiondir libnautilus-extension-4)
if [ -z "$folder" ]; then
    echo "pkg-config knows no libnautilus-extension-4: run scripts/ensure-packages.sh first" >&2
    exit 1
fi
link="$folder/libKXAPI32A-properties.so"

datadir=${DATADIR:-/usr/local/share}
types="$(pwd)/properties/mime"
package="$datadir/mime/packages/kestralogix.xml"
icons="$datadir/icons/hicolor/scalable/mimetypes"
iconNames=(application-x-kestralogix-data application-x-kestralogix-template)

# "sudo" when the user may not write into the folder (or the nearest one of its parents that exists).
sudoFor() {
    local place=$1
    while [ ! -e "$place" ]; do
        place=$(dirname "$place")
    done
    if [ -w "$place" ]; then
        echo ""
    else
        echo "sudo"
    fi
}

# The MIME database and the icon cache of the data folder, after a change to what they are made from.
refresh() {
    if [ -d "$datadir/mime/packages" ]; then
        $(sudoFor "$datadir/mime") update-mime-database "$datadir/mime"
    fi
    if [ -d "$datadir/icons/hicolor" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
        $(sudoFor "$datadir/icons/hicolor") gtk-update-icon-cache -q -f -t "$datadir/icons/hicolor" || true
    fi
}

if [ "$remove" -eq 1 ]; then
    $(sudoFor "$folder") rm -f "$link"
    $(sudoFor "$datadir") rm -f "$package"
    for name in "${iconNames[@]}"; do
        $(sudoFor "$datadir") rm -f "$icons/$name.svg"
    done
    refresh
    echo "Removed $link, $package and the file types' icons"
    exit 0
fi
if [ ! -f "$module" ]; then
    echo "No module at $module: build the target KXAPI32A-properties in $build first" >&2
    exit 1
fi
if ! command -v update-mime-database >/dev/null 2>&1; then
    echo "No update-mime-database: run scripts/ensure-packages.sh first" >&2
    exit 1
fi
$(sudoFor "$folder") mkdir -p "$folder"
$(sudoFor "$folder") ln -sfn "$module" "$link"
$(sudoFor "$datadir") mkdir -p "$(dirname "$package")" "$icons"
$(sudoFor "$datadir") install -m 644 "$types/kestralogix.xml" "$package"
for name in "${iconNames[@]}"; do
    $(sudoFor "$datadir") install -m 644 "$types/$name.svg" "$icons/$name.svg"
done
refresh
echo "Linked $link -> $module and installed the file types in $datadir; restart GNOME Files (nautilus -q)."
