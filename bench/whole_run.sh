#!/usr/bin/env bash
# Times whole single-file conversions of a 1201 x 1201 DEM (a full-size
# 1:250,000 quadrangle), the program fed through a pipe as a script would
# feed it, and measures the peak memory of one run.
#
#   bench/whole_run.sh [build folder] [runs]
#
# Prints every run's wall time, their median, and the peak resident memory
# against the grids the conversion must hold. Aims: a median under 60 ms and
# under 8 MB beyond the grids.
set -euo pipefail

build=${1:-build}
runs=${2:-11}
program=$(cd "$build" && pwd)/quelltar
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Profiles and elevations per profile: a 1201 x 1201 grid of elevations.
size=1201

# Writes a DEM in the standard fixed layout: a 1024-byte type A record, then
# one type B record per profile in 1024-byte blocks (146 elevations in the
# first block, 170 in each further one). The terrain is a set of ridges and
# valleys between 0 and 2000 metres.
awk -v size="$size" '
function dreal(v,   e, m, s) {
    s = v < 0 ? "-" : ""; m = v < 0 ? -v : v; e = 0
    if (m != 0) { while (m >= 1) { m /= 10; e++ } while (m < 0.1) { m *= 10; e-- } }
    return sprintf("%24s", sprintf("%s%.15fD%s%02d", s, m, e < 0 ? "-" : "+", e < 0 ? -e : e))
}
function int6(v) { return sprintf("%6d", v) }
function block(text) { printf "%-1024s", text }
function elevation(x, y) { return int(1000 + 600 * sin(x / 97.0) * cos(y / 131.0) + 0.3 * ((x * 7 + y * 13) % 1000)) }
BEGIN {
    a = sprintf("%-144s", "BENCHMARK QUADRANGLE") int6(1) int6(1) int6(1) int6(17)
    for (k = 0; k < 15; k++) a = a dreal(0)
    a = a int6(2) int6(2) int6(4)
    a = a dreal(500000) dreal(4400000) dreal(500000) dreal(4436000)
    a = a dreal(536000) dreal(4436000) dreal(536000) dreal(4400000)
    a = a dreal(0) dreal(2000) dreal(0) int6(0)
    a = a sprintf("%12.6E%12.6E%12.6E", 30, 30, 1) int6(1) int6(size)
    block(a)
    for (x = 1; x <= size; x++) {
        b = int6(1) int6(x) int6(size) int6(1)
        b = b dreal(500000 + 30 * (x - 1)) dreal(4400000) dreal(0) dreal(0) dreal(2000)
        room = 146
        for (y = 1; y <= size; y++) {
            if (room == 0) { block(b); b = ""; room = 170 }
            b = b int6(elevation(x, y)); room--
        }
        block(b)
    }
}' >"$work/quad.dem"

feed() { printf 'k1\n%s\n%s\nk' "$work/quad.dem" "$work/quad.tga"; }

# Warm the page cache and check the run.
feed | "$program" >/dev/null
expected=$((18 + 3 * size * size))
actual=$(stat -c %s "$work/quad.tga")
[ "$actual" -eq "$expected" ] || { echo "output is $actual bytes, expected $expected" >&2; exit 1; }

times=()
for ((k = 1; k <= runs; k++)); do
    start=$(date +%s%N)
    feed | "$program" >/dev/null
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$((runs / 2))]}
echo "runs (ms): $(printf '%s\n' "${times[@]}" | awk '{printf "%.1f ", $1 / 1000}')"
printf 'median: %.1f ms (aim: under 60 ms)\n' "$(echo "$median / 1000" | bc -l)"

# Peak resident memory of one run, against the grids: the raw grid of 1202
# rows and the rotated and output grids of 1501 rows, each row of its own
# cells plus one, and a row table of pointers each.
grid_bytes=$(((size + 1) * (1501 + 1) + 2 * 1501 * (size + 1) + 3 * 8 * 1503))
if [ -x /usr/bin/time ]; then
    peak_kb=$(feed | /usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -1)
    printf 'peak memory: %d KB; the three grids: %d KB; beyond them: %d KB (aim: under 8192 KB)\n' \
        "$peak_kb" $((grid_bytes / 1024)) $((peak_kb - grid_bytes / 1024))
else
    echo "peak memory: /usr/bin/time is missing, not measured"
fi
