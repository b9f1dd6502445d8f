#!/usr/bin/env bash
# Installs the Debian packages the build needs when any of them is missing, and those named as arguments.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev fonts-dejavu-core)
# ICU's normaliser, for the decomposed accents of UTF-16 text.
packages+=(libicu-dev)
# Locale sources, from which the tests compile the locales whose month and day names they check.
packages+=(locales)
# Python, whose scripts check the data files and exports on their own.
packages+=(python3)
# LibreOffice reads the text exports back in the tests.
packages+=(libreoffice-calc-nogui)
# A private X server and an X clipboard tool, for the tests of the clipboard against other programs (Qt's X
# platform plugin comes with the Qt packages).
packages+=(xvfb xclip)
# Poppler's tools read printed PDF files back; a private CUPS scheduler and its client tools stand in for a
# print server in the tests of printing through a queue.
packages+=(poppler-utils cups-daemon cups-client)
# Qt Charts draws the graph window's bars; its CMake package needs Qt's OpenGL module's development files.
packages+=(qt6-charts-dev libqt6opengl6-dev)
# GNOME Files' extension interface (GLib only), for the module that shows a data file's summary and
# signatures in the file manager's properties view.
packages+=(libnautilus-extension-dev)
# The shared MIME database's tool and GIO's, with which the tests set up the program's file types and ask what
# the desktop makes of its files.
packages+=(shared-mime-info libglib2.0-bin)
# The compiler cache, for warm rebuilds.
packages+=(ccache)
# What a caller names besides (the fuzz build's clang, for one).
packages+=("$@")
missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "Installing them needs root, and sudo is not installed. Run this command as root once," >&2
        echo "or install them yourself: apt-get install ${missing[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
