#!/usr/bin/env bash
# The reshaping for engines against GDAL's command lines for the same
# result, in paired, interleaved runs on one core.
#
#   bench/engines.sh [build folder] [rounds] [core]
#
# Defaults: build, 5 rounds, core 2. On a generated 3601 x 3601 SRTM tile
# (N45W123.hgt, smooth terrain with a lake of voids), each round runs:
#   size:    gdalwarp -ts 1025 1025 -te (widened by half a new cell)
#            -r bilinear -ot Float32, then gdal_translate -of PNG -ot UInt16
#            -scale to the codes; then quelltar --size 1025 into a PNG;
#   project: gdalwarp -t_srs EPSG:32610 -tr 30 30 -r bilinear -ot Float32,
#            then gdal_translate -of PNG as above; then quelltar --project
#            utm --cell 30 into a PNG.
# Prints the median of the rounds' time ratios program / GDAL beside the
# aim (at most 1.0), and the peak resident memory of each side (GDAL's: the
# larger of its two commands). The exit status is 0 whether or not the aims
# are met; 1 when a run fails.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
core=${3:-2}
program=$build/quelltar
tools=$build/bench
time_aim=1.0

for tool in "$program" "$tools/bench_run_timed"; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done
for tool in gdalwarp gdal_translate python3; do
    command -v "$tool" >/dev/null || { echo "engines.sh: no $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qengines.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "engines.sh: $*" >&2; exit 1; }

# "MICROSECONDS PEAK_KIB" of one run on the core.
timed() { taskset -c "$core" "$tools/bench_run_timed" "$@"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim ? "met" : "not met") }'; }

tile=$work/N45W123.hgt
python3 - "$tile" <<'PY'
import math, struct, sys
n = 3601
with open(sys.argv[1], "wb") as out:
    for r in range(n):
        row = []
        for c in range(n):
            v = int(800 + 300 * math.sin(r / 171.0) + 200 * math.cos(c / 93.0) + (r * c) % 7)
            if (r - 1800) ** 2 + (c - 1200) ** 2 < 120 ** 2:
                v = -32768
            row.append(v)
        out.write(struct.pack(">%dh" % n, *row))
PY

# The extent whose cells' centres are the tile's corners and 1024 steps
# between: the tile's corner cells' centres at whole degrees.
half=$(awk 'BEGIN { printf "%.17g", 1 / 1024 / 2 }')
extent="$(awk -v h="$half" 'BEGIN { printf "%.17g %.17g %.17g %.17g", -123 - h, 45 - h, -122 + h, 46 + h }')"

# GDAL's road: the warp, then the PNG of the codes over the warped range.
gdal_road() {
    local warp_arguments=$1 png=$2 warped=$work/warped.tif
    local first second range
    first=$(timed "$(command -v gdalwarp)" -q -overwrite $warp_arguments -ot Float32 "$tile" "$warped") ||
        return 1
    range=$(gdalinfo -mm "$warped" 2>/dev/null | sed -n 's/.*Computed Min\/Max=\([^,]*\),\(.*\)/\1 \2/p')
    second=$(timed "$(command -v gdal_translate)" -q -of PNG -ot UInt16 -scale $range 1 65535 "$warped" "$png" 2>/dev/null) ||
        return 1
    echo "$first $second" | awk '{ print $1 + $3, ($2 > $4 ? $2 : $4) }'
}

echo "Paired, interleaved runs on core $core, $rounds rounds, a 3601 x 3601 SRTM tile."
for step in size project; do
    case $step in
        size) warp="-ts 1025 1025 -te $extent -r bilinear"; ours="--size 1025" ;;
        project) warp="-t_srs EPSG:32610 -tr 30 30 -r bilinear"; ours="--project utm --cell 30" ;;
    esac
    ratios=$work/ratios.$step ours_runs=$work/ours.$step gdal_runs=$work/gdal.$step
    : >"$ratios"; : >"$ours_runs"; : >"$gdal_runs"
    for ((k = 1; k <= rounds; k++)); do
        gdal_run=$(gdal_road "$warp" "$work/gdal.png") || die "GDAL's $step road failed"
        # shellcheck disable=SC2086  # the options are words
        run=$(timed "$program" -q $ours "$tile" "$work/ours.png") || die "the program's $step run failed"
        echo "${run%% *} ${gdal_run%% *}" | awk '{ print $1 / $2 }' >>"$ratios"
        echo "$run" >>"$ours_runs"
        echo "$gdal_run" >>"$gdal_runs"
    done
    ratio=$(median <"$ratios")
    printf '\n%s\n' "$step"
    printf '  time: program %s ms, GDAL %s ms, ratio %.3f   aim <= %s: %s\n' \
        "$(awk '{ print $1 / 1000 }' "$ours_runs" | median)" "$(awk '{ print $1 / 1000 }' "$gdal_runs" | median)" \
        "$ratio" "$time_aim" "$(verdict "$ratio" "$time_aim")"
    printf '  peak memory: program %s MiB, GDAL %s MiB (the larger of its two commands)\n' \
        "$(awk '{ printf "%.1f\n", $2 / 1024 }' "$ours_runs" | median)" "$(awk '{ printf "%.1f\n", $2 / 1024 }' "$gdal_runs" | median)"
done
