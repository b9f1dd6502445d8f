#!/usr/bin/env bash
# Fails when an include points the wrong way: upward between the library's levels, or across the layers
# of the system. Prints every offending line as file:line: include -- reason.
#
# The library's folders are levels; a file includes only from its own level or a lower one:
#   0 core/base   1 core/settings, core/text   2 core/channels   3 link, core/models
#   4 devices (factories, identification) and devices/<family>, files   5 api
# The layers: library/ and platform/ never include Qt, framework/ or app/; platform/ never includes the
# library; app/widgets/ never includes the library; only framework/ includes Qt. Within app/, shared/ includes
# no window's folder; within tools/, the skeleton (tools/skeleton/) includes no instrument's folder.
set -euo pipefail
cd "$(dirname "$0")/.."

find library platform framework app tools -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 |
    sort -z | xargs -0 grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' |
    awk '
function level(path) {
    if (path ~ /^core\/base\//) return 0
    if (path ~ /^core\/(settings|text)\//) return 1
    if (path ~ /^core\/channels\//) return 2
    if (path ~ /^(link|core\/models)\//) return 3
    if (path ~ /^(devices|files)\//) return 4
    if (path ~ /^api\//) return 5
    return -1
}
function complain(reason) {
    printf "%s:%s: %s -- %s\n", file, line, text, reason
    bad = 1
}
{
    split($0, part, ":")
    file = part[1]; line = part[2]
    text = substr($0, length(file) + length(line) + 3)
    sub(/^[[:space:]]+/, "", text)
    target = text
    sub(/^#[[:space:]]*include[[:space:]]*[<"]/, "", target)
    sub(/[>"].*$/, "", target)
    qt = (target ~ /^Q[A-Za-z]*(\/|$)/ || target ~ /^qt/)
    upper = (target ~ /^(framework|app)\//)
    libraryPath = (target ~ /^(library|core|api|link|devices|files)\// || target == "kxapi32a.h")

    if (file ~ /^library\//) {
        if (qt || upper) { complain("the library includes no Qt, framework or app header"); next }
        own = file; sub(/^library\//, "", own)
        from = level(own); to = level(target)
        if (to >= 0 && from < 0) { complain("a library file outside the level folders"); next }
        if (to > from) complain("level " from " includes level " to)
    } else if (file ~ /^platform\//) {
        if (qt || upper || libraryPath) complain("the platform layer includes no library, Qt, framework or app header")
    } else if (file ~ /^framework\//) {
        if (libraryPath || target ~ /^app\//) complain("the framework layer includes no library or app header")
    } else if (file ~ /^app\/widgets\//) {
        if (libraryPath) complain("the component set never includes the library")
        else if (qt) complain("only the framework layer includes Qt")
    } else if (file ~ /^app\//) {
        if (qt) complain("only the framework layer includes Qt")
        else if (libraryPath && target != "kxapi32a.h") complain("the program reaches the library only through its public header")
        else if (file ~ /^app\/shared\// && target ~ /^app\// && target !~ /^app\/(shared|widgets)\//)
            complain("app/shared/ includes no window folder of the program")
    } else if (file ~ /^tools\//) {
        if (qt || upper || (libraryPath && target != "kxapi32a.h"))
            complain("the simulated instruments build their bytes with their own code")
        else if (file ~ /^tools\/skeleton\// && target ~ /^tools\// && target !~ /^tools\/skeleton\//)
            complain("the simulators skeleton includes no instrument folder")
    }
}
END { exit bad }
' || { echo "check-includes: includes that point the wrong way (see above)" >&2; exit 1; }
echo "check-includes: every include points to its own level or a lower one"
