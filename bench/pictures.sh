#!/usr/bin/env bash
# The pictures of the terrain (--hillshade, --colour) against the run
# without them and against gdaldem, and POV-Ray's time for a clipped
# terrain against the same terrain unclipped, in paired, interleaved runs
# on one core.
#
#   bench/pictures.sh [build folder] [rounds] [core]
#
# Defaults: build, 5 rounds, core 2. On a 3601 x 3601 DEM (bench_make_dem),
# each round runs the program's --full PNG conversion alone, with
# --hillshade, with --colour, then gdaldem hillshade and gdaldem
# color-relief -alpha on a GeoTIFF of the same elevations, each writing the
# same picture, a PNG, and also an uncompressed GeoTIFF. Prints the medians
# of the rounds' ratios beside their aims: what each picture adds to the
# run against the run (aim <= 0.5) and against gdaldem's time for the same
# picture (aim <= 0.25; against its GeoTIFF for comparison), and the peak
# memory it adds in bytes per cell (aim <= 1).
#
# Then POV-Ray renders the example scene of an include, clipped by its mask
# and unclipped (the clip line taken out), for voids in clusters (the
# example generator's 2 x 2 block of UTM quads, wedges along the quads'
# edges) and scattered single-cell voids (a 1201 x 1201 SRTM tile, one
# cell in 50 void): the median ratio clipped / unclipped (aims <= 1.5 and
# <= 3). The exit status is 0 whether or not the aims are met; 1 when a run
# fails.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-5}
core=${3:-2}
program=$build/quelltar
tools=$build/bench
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for tool in "$program" "$build/quelltar_example_dem" "$tools"/bench_{make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done
for tool in gdaldem gdal_translate povray python3; do
    command -v "$tool" >/dev/null || { echo "pictures.sh: no $tool" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qpictures.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "pictures.sh: $*" >&2; exit 1; }

# "MICROSECONDS PEAK_KIB" of one run.
timed() { taskset -c "$core" "$tools/bench_run_timed" "$@"; }
verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim ? "met" : "not met") }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

size=3601
cells=$((size * size))
dem=$work/d.dem
"$tools/bench_make_dem" "$size" 0 "$dem"
gdal_translate -q -of GTiff "$dem" "$work/e.tif" 2>/dev/null || die "gdal_translate failed on $dem"
table=$work/table.txt
printf '0 84 128 61\n500 140 158 84\n1500 140 115 84\n2500 140 140 140\n3500 242 242 242\nnv 0 0 0 0\n' >"$table"

run() { timed "$program" -q --full "$dem" "$work/out.png" "$@" || die "a run failed: $*"; }
: >"$work/rows"
for ((k = 1; k <= rounds; k++)); do
    plain=$(run)
    shade=$(run --hillshade "$work/s.png")
    colour=$(run --colour "$work/c.png")
    gdal_shade=$(timed "$(command -v gdaldem)" hillshade -q "$work/e.tif" "$work/gs.tif") ||
        die "gdaldem hillshade failed"
    gdal_colour=$(timed "$(command -v gdaldem)" color-relief -q -alpha "$work/e.tif" "$table" "$work/gc.tif") ||
        die "gdaldem color-relief failed"
    gdal_shade_png=$(timed "$(command -v gdaldem)" hillshade -q -of PNG "$work/e.tif" "$work/gs.png") ||
        die "gdaldem hillshade failed"
    gdal_colour_png=$(timed "$(command -v gdaldem)" color-relief -q -alpha -of PNG "$work/e.tif" "$table" "$work/gc.png") ||
        die "gdaldem color-relief failed"
    echo "$plain $shade $colour $gdal_shade $gdal_colour $gdal_shade_png $gdal_colour_png" >>"$work/rows"
done

# Columns: plain time, peak; shade time, peak; colour time, peak; gdaldem's
# GeoTIFFs, then its PNGs, each time and peak.
column() { awk -v cells="$cells" "{ print $1 }" "$work/rows" | median; }
printf 'Paired, interleaved runs on core %s, %s rounds, a %s x %s DEM to a --full PNG.\n' \
    "$core" "$rounds" "$size" "$size"
printf '  run alone %s ms; gdaldem hillshade %s ms to PNG, %s ms to GeoTIFF;\n' \
    "$(column '$1 / 1000')" "$(column '$11 / 1000')" "$(column '$7 / 1000')"
printf '  gdaldem color-relief %s ms to PNG, %s ms to GeoTIFF\n' \
    "$(column '$13 / 1000')" "$(column '$9 / 1000')"
for picture in hillshade colour; do
    if [ $picture = hillshade ]; then t=3 m=4 g=11 tif=7; else t=5 m=6 g=13 tif=9; fi
    added=$(column "(\$$t - \$1) / \$1")
    against=$(column "(\$$t - \$1) / \$$g")
    against_tif=$(column "(\$$t - \$1) / \$$tif")
    memory=$(column "(\$$m - \$2) * 1024 / cells")
    printf '  --%s: adds %.3f of the run (aim <= 0.5: %s), %.3f of gdaldem'"'"'s time for its PNG\n' \
        "$picture" "$added" "$(verdict "$added" 0.5)" "$against"
    printf '      (aim <= 0.25: %s; %.3f of its GeoTIFF'"'"'s), %.3f bytes of peak memory per cell (aim <= 1: %s)\n' \
        "$(verdict "$against" 0.25)" "$against_tif" "$memory" "$(verdict "$memory" 1)"
done

# POV-Ray: the include as written, and without its clip line.
render() {
    timed "$(command -v povray)" "+I$source_dir/examples/terrain.pov" "+HI$1" "+O$work/r.png" \
        +W800 +H600 -D -V +WT1 2>/dev/null | cut -d' ' -f1
}
clip_ratio() {
    local include=$1 ratios=$work/clip_ratios
    grep -v clipped_by "$include" >"${include%.inc}.unclipped.inc"
    : >"$ratios"
    for ((k = 1; k <= rounds; k++)); do
        unclipped=$(render "${include%.inc}.unclipped.inc") && clipped=$(render "$include") ||
            die "a render failed"
        echo "$clipped $unclipped" | awk '{ print $1 / $2 }' >>"$ratios"
    done
    median <"$ratios"
}

cd "$work"
quads=()
for quad in utm-sw utm-se utm-nw utm-ne; do
    "$build/quelltar_example_dem" "$quad.dem" "$quad"
    quads+=("$quad.dem")
done
"$program" -q --full --geo --inc block.inc "${quads[@]}" block.png
grep -q clipped_by block.inc || die "the block's include has no clip"
# An SRTM tile of smooth relief, one cell in 50 void, none beside another.
python3 - <<'EOF'
import array, math
n = 1201
rows = array.array("h", [0]) * (n * n)
for r in range(n):
    for c in range(n):
        rows[r * n + c] = int(800 + 400 * math.sin(r / 90.0) * math.cos(c / 70.0))
for k in range(0, n * n, 50):
    r, c = divmod(k, n)
    if 0 < r < n - 1 and 0 < c < n - 1:
        rows[k] = -32768
rows.byteswap()
open("N45W123.hgt", "wb").write(rows.tobytes())
EOF
"$program" -q --full --inc scattered.inc N45W123.hgt scattered.png
grep -q clipped_by scattered.inc || die "the scattered voids' include has no clip"
clustered=$(clip_ratio block.inc)
scattered=$(clip_ratio scattered.inc)
printf 'POV-Ray, the example scene at 800 x 600 on one thread, clipped / unclipped:\n'
printf '  voids in clusters (2 x 2 UTM block): %.3f (aim <= 1.5: %s)\n' "$clustered" "$(verdict "$clustered" 1.5)"
printf '  scattered single-cell voids (1201 x 1201, 1 in 50): %.3f (aim <= 3: %s)\n' \
    "$scattered" "$(verdict "$scattered" 3)"
