#!/usr/bin/env bash
# The program's 16-bit PNG route against gdal_translate's, in paired,
# interleaved runs on one core.
#
#   bench/png_route.sh [build folder] [rounds] [core]
#
# Defaults: build, 7 rounds, core 2. For a 1201 x 1201 DEM and a 3601 x 3601
# one (bench_make_dem), each round runs gdal_translate -of PNG -ot UInt16 on
# the DEM, then the program's conversion of the same DEM into a PNG. Prints
# the median of the rounds' time ratios program / GDAL, and the size of the
# program's PNG against GDAL's PNG of the same codes (gdal_translate of the
# program's PGM) and against GDAL's PNG of the DEM's elevations, each beside
# its aim. The exit status is 0 whether or not the aims are met; 1 when a run
# fails.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-7}
core=${3:-2}
program=$build/quelltar
tools=$build/bench
time_aim=0.1667 size_aim=1.15

for tool in "$program" "$tools"/bench_{make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done
command -v gdal_translate >/dev/null || { echo "png_route.sh: no gdal_translate" >&2; exit 2; }

work=$(mktemp -d /tmp/qpng.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "png_route.sh: $*" >&2; exit 1; }

timed() { taskset -c "$core" "$tools/bench_run_timed" "$@" | cut -d' ' -f1; }
gdal_png() { timed "$(command -v gdal_translate)" -q -of PNG -ot UInt16 "$1" "$2"; }

verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim ? "met" : "not met") }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Paired, interleaved runs on core $core, $rounds rounds: gdal_translate's 16-bit PNG of"
echo "the DEM, then the program's PNG of it."
for size in 1201 3601; do
    dem=$work/d$size.dem png=$work/p$size.png
    "$tools/bench_make_dem" "$size" 0 "$dem"
    "$program" -q "$dem" "$work/p$size.pgm" || die "the program failed on $dem"
    gdal_translate -q -of PNG -ot UInt16 "$work/p$size.pgm" "$work/same$size.png" 2>/dev/null
    gdal_png "$dem" "$work/g$size.png" >/dev/null 2>&1 || die "gdal_translate failed on $dem"

    ratios=$work/ratios$size program_ms=$work/program$size gdal_ms=$work/gdal$size
    : >"$ratios"; : >"$program_ms"; : >"$gdal_ms"
    for ((k = 1; k <= rounds; k++)); do
        gdal_us=$(gdal_png "$dem" "$work/g$size.png" 2>/dev/null) &&
            run_us=$(timed "$program" -q "$dem" "$png") || die "a run of round $k failed"
        echo "$run_us" "$gdal_us" | awk '{ print $1 / $2 }' >>"$ratios"
        echo "$(( run_us / 1000 ))" >>"$program_ms"
        echo "$(( gdal_us / 1000 ))" >>"$gdal_ms"
    done
    ratio=$(median <"$ratios")
    ours=$(stat -c %s "$png") same=$(stat -c %s "$work/same$size.png") dem_png=$(stat -c %s "$work/g$size.png")
    same_ratio=$(awk -v a="$ours" -v b="$same" 'BEGIN { printf "%.3f", a / b }')
    dem_ratio=$(awk -v a="$ours" -v b="$dem_png" 'BEGIN { printf "%.3f", a / b }')
    printf '\n%s x %s\n' "$size" "$size"
    printf '  time: program %s ms, gdal_translate %s ms, ratio %.3f   aim <= %s: %s\n' \
        "$(median <"$program_ms")" "$(median <"$gdal_ms")" "$ratio" "$time_aim" "$(verdict "$ratio" "$time_aim")"
    printf '  size: %s B; GDAL, same codes %s B: %s   aim <= %s: %s\n' \
        "$ours" "$same" "$same_ratio" "$size_aim" "$(verdict "$same_ratio" "$size_aim")"
    printf '        GDAL, the DEM'"'"'s elevations %s B: %s\n' "$dem_png" "$dem_ratio"
done
