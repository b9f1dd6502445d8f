#!/usr/bin/env bash
# Times the readings window and its download, and prints the ratios:
#   1. the readings window on a data file of COUNT readings (default 100,000) written by the library: File
#      Open, fill, each view, the Graph statistics and Copy, against a bare Qt table model with std::sort over
#      the same readings, in the same run;
#   2. a paced download of a full thermometer through the program (Logger Get Readings), against the library
#      alone on the same scenario (ThermometerDownload_benchmark): the wall-time ratio, and the program's
#      processor time as a share of wall time.
#   scripts/time-readings.sh [BUILD_DIR] [COUNT]
# BUILD_DIR (default build-release) is configured as a release build with the tests on when it is not yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-release}"
count="${2:-100000}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=ON
fi
cmake --build "$build" -j4 --target ReadingsWindowTime ReadingsDownloadTime ThermometerDownload_benchmark Kestralogix

echo "== 1. The readings window, $count readings"
"$build/benchmarks/readings/ReadingsWindowTime" "$count"

echo
echo "== 2. A paced download of a full thermometer (2500 readings, 20 users, a full database)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
QT_QPA_PLATFORM=offscreen "$build/benchmarks/readings/ReadingsDownloadTime" >"$scratch/program.txt" ||
    { cat "$scratch/program.txt"; exit 1; }
"$build/benchmarks/ThermometerDownload_benchmark" --benchmark_format=json --benchmark_out="$scratch/library.json" \
    --benchmark_out_format=json >/dev/null
python3 - "$scratch/program.txt" "$scratch/library.json" <<'PYTHON'
import json, sys
program = {}
for line in open(sys.argv[1]):
    if line.startswith("RESULT "):
        fields = dict(item.split("=", 1) for item in line.split()[1:])
        program[int(fields["mask"], 16)] = fields
library = {}
for entry in json.load(open(sys.argv[2]))["benchmarks"]:
    mask = int(entry["name"].split("/")[1])
    library[mask] = entry
print(f"{'rates':<12}{'program s':>11}{'library s':>11}{'ratio':>8}{'program cpu/wall':>18}{'main thread':>13}"
      f"{'library cpu/wall':>18}{'sleeps/s':>10}{'exchanges p/l':>15}")
for mask in sorted(program):
    p = program[mask]
    l = library.get(mask)
    if l is None:
        continue
    name = "up to 9600" if mask == 0x0F else "up to 115200" if mask == 0xFF else hex(mask)
    wall = float(p["wall_s"])
    print(f"{name:<12}{wall:>11.2f}{l['wall_s']:>11.2f}{wall / l['wall_s']:>8.2f}"
          f"{float(p['cpu_per_wall']):>18.3f}{float(p['main_cpu_per_wall']):>13.3f}"
          f"{l['process_cpu_per_wall']:>18.3f}{p['sleeps_per_s']:>10}{p['exchanges'] + '/' + str(int(l['exchanges'])):>15}")
PYTHON
