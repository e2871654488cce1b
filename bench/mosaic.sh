#!/usr/bin/env bash
# Mosaics of generated SRTM tiles, the PNG deflate on every processor, and
# the single DEM run, against an earlier build of the program, in paired,
# interleaved runs on the processors the run may use.
#
#   bench/mosaic.sh BEFORE [build folder] [rounds]
#
# BEFORE is the earlier program; defaults: build, 5 rounds. Prints, beside
# each aim:
# - the peak memory of --geo --full PNG mosaics of 6 x 6 and 9 x 9 tiles of
#   1201 x 1201, against 2.25 bytes per image cell and 64 MiB;
# - the 6 x 6 mosaic's time with -j at its default over its time with -j 1
#   (aim 0.35 where eight or more processors are there);
# - mosaics of 3 x 3 and 6 x 6 DEM text tiles of 1201 x 1201: the peak
#   per image cell and the time with -j 1 and the default, BEFORE's and
#   this one's, against the same aims as the SRTM mosaics';
# - a 3601 x 3601 --full PNG: this program's time over BEFORE's (aim 0.3 on
#   eight or more processors) and its file's size over BEFORE's (aim 1.02),
#   after checking that libpng (bench_png_codes) and GDAL decode both to
#   the same codes;
# - the single 1201 x 1201 DEM run's time over BEFORE's, and, where
#   valgrind is there, both programs' instructions per elevation (aim: no
#   higher);
# - where this program reads rasters through GDAL, a 10812 x 10812
#   Float32 GeoTIFF to a --full PNG over gdal_translate's PNG of it (aim
#   0.3).
# The machine may be shared: the processor count and the load are printed.
# The exit status is 0 whether or not the aims are met; 1 when a run fails
# or two images differ.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/mosaic.sh BEFORE [build folder] [rounds]" >&2; exit 2; }
before=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
rounds=${3:-5}
program=$build/quelltar
tools=$build/bench
for tool in "$before" "$program" "$tools"/bench_{make_dem,make_srtm,run_timed,png_codes}; do
    [ -x "$tool" ] || { echo "no $tool; build first (with -DQUELLTAR_BENCHMARKS=ON)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qmosaic.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "mosaic.sh: $*" >&2; exit 1; }
timed() { "$tools/bench_run_timed" "$@"; }

# Medians of the columns of a rounds file, "US KIB" per run in turn.
median_column() {
    awk -v column="$1" '{ v[++n] = $column }
    END {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }' "$2"
}
# The median over the rounds of column a / column b.
median_ratio() {
    awk -v a="$1" -v b="$2" '{ v[++n] = $a / $b }
    END {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        print n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }' "$3"
}
verdict() { awk -v value="$1" -v aim="$2" 'BEGIN { print value <= aim ? "met" : "not met" }'; }

processors=$(nproc)
echo "$processors processors may be used; load $(cut -d' ' -f1-3 /proc/loadavg); $rounds rounds."

for side in 6 9; do
    mkdir -p "$work/m$side"
    mapfile -t tiles < <("$tools/bench_make_srtm" 1201 "$side" "$side" "$work/m$side")
    cells=$(((side * 1200 + 1) * (side * 1200 + 1)))
    "$before" -q -g -f "${tiles[@]}" "$work/before.png" || die "BEFORE failed on the $side x $side mosaic"
    "$program" -q -g -f "${tiles[@]}" "$work/after.png" || die "the $side x $side mosaic failed"
    "$program" -q -g -f -j 1 "${tiles[@]}" "$work/one.png" || die "the $side x $side mosaic failed with -j 1"
    cmp -s "$work/after.png" "$work/one.png" || die "the $side x $side mosaic differs with -j 1"
    rounds_file=$work/rounds$side
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        echo "$(timed "$before" -q -g -f "${tiles[@]}" "$work/before.png")" \
            "$(timed "$program" -q -g -f "${tiles[@]}" "$work/after.png")" \
            "$(timed "$program" -q -g -f -j 1 "${tiles[@]}" "$work/one.png")" >>"$rounds_file"
    done
    peak=$(median_column 4 "$rounds_file")
    per_cell=$(awk -v kib="$peak" -v cells="$cells" 'BEGIN { printf "%.3f", (kib * 1024 - 64 * 1048576) / cells }')
    printf '\n%s x %s tiles of 1201 (%s cells), --geo --full PNG\n' "$side" "$side" "$cells"
    printf '  peak: BEFORE %.1f MiB, now %.1f MiB: %s bytes per cell beyond 64 MiB (aim 2.25: %s)\n' \
        "$(median_column 2 "$rounds_file" | awk '{ print $1 / 1024 }')" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
        "$per_cell" "$(verdict "$per_cell" 2.25)"
    ratio=$(median_ratio 3 5 "$rounds_file")
    printf '  time: BEFORE %.0f ms, -j 1 %.0f ms, default %.0f ms: default / -j 1 %.3f (aim 0.35 on 8+: %s)\n' \
        "$(median_column 1 "$rounds_file" | awk '{ print $1 / 1000 }')" "$(median_column 5 "$rounds_file" | awk '{ print $1 / 1000 }')" \
        "$(median_column 3 "$rounds_file" | awk '{ print $1 / 1000 }')" "$ratio" "$(verdict "$ratio" 0.35)"
done

# DEM text placed: the tiles are read ahead on the threads, and their
# cells read again once the grid is laid out, a tile a thread held at once.
for side in 3 6; do
    mkdir -p "$work/dm$side"
    dems=()
    for ((row = 0; row < side; row++)); do
        for ((column = 0; column < side; column++)); do
            "$tools/bench_make_dem" 1201 "$column" "$work/dm$side/d$column-$row.dem" "$row"
            dems+=("$work/dm$side/d$column-$row.dem")
        done
    done
    cells=$(((side * 1200 + 1) * (side * 1200 + 1)))
    "$before" -q -g -f "${dems[@]}" "$work/before.png" || die "BEFORE failed on the DEM mosaic"
    "$program" -q -g -f "${dems[@]}" "$work/after.png" || die "the DEM mosaic failed"
    "$program" -q -g -f -j 1 "${dems[@]}" "$work/one.png" || die "the DEM mosaic failed with -j 1"
    cmp -s "$work/before.png" "$work/after.png" || die "the DEM mosaic differs from BEFORE's"
    cmp -s "$work/after.png" "$work/one.png" || die "the DEM mosaic differs with -j 1"
    rounds_file=$work/dem_mosaic$side
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        echo "$(timed "$before" -q -g -f "${dems[@]}" "$work/before.png")" \
            "$(timed "$before" -q -g -f -j 1 "${dems[@]}" "$work/before.png")" \
            "$(timed "$program" -q -g -f "${dems[@]}" "$work/after.png")" \
            "$(timed "$program" -q -g -f -j 1 "${dems[@]}" "$work/one.png")" >>"$rounds_file"
    done
    per_cell() { awk -v kib="$(median_column "$1" "$rounds_file")" -v cells="$cells" 'BEGIN { printf "%.2f", kib * 1024 / cells }'; }
    ms() { median_column "$1" "$rounds_file" | awk '{ printf "%.0f", $1 / 1000 }'; }
    beyond=$(awk -v kib="$(median_column 6 "$rounds_file")" -v cells="$cells" 'BEGIN { printf "%.3f", (kib * 1024 - 64 * 1048576) / cells }')
    ratio=$(median_ratio 5 7 "$rounds_file")
    printf '\n%s x %s DEM text tiles of 1201 (%s cells), --geo --full PNG\n' "$side" "$side" "$cells"
    printf '  peak per image cell, the whole run: BEFORE %s bytes (-j 1 %s), now %s bytes (-j 1 %s)\n' \
        "$(per_cell 2)" "$(per_cell 4)" "$(per_cell 6)" "$(per_cell 8)"
    printf '  peak now: %s bytes per cell beyond 64 MiB (aim 2.25: %s)\n' "$beyond" "$(verdict "$beyond" 2.25)"
    printf '  time: BEFORE %s ms (-j 1 %s), now %s ms (-j 1 %s): now / BEFORE %.3f by default, %.3f with -j 1\n' \
        "$(ms 1)" "$(ms 3)" "$(ms 5)" "$(ms 7)" "$(median_ratio 5 1 "$rounds_file")" "$(median_ratio 7 3 "$rounds_file")"
    printf '  now, default / -j 1: %.3f (aim 0.35 on 8+: %s)\n' "$ratio" "$(verdict "$ratio" 0.35)"
done

"$tools/bench_make_dem" 3601 0 "$work/d3601.dem"
"$before" -q -f "$work/d3601.dem" "$work/before.png" || die "BEFORE failed on the 3601 DEM"
"$program" -q -f "$work/d3601.dem" "$work/after.png" || die "the 3601 DEM failed"
for image in before after; do
    "$tools/bench_png_codes" "$work/$image.png" "$work/$image.libpng" || die "libpng cannot read the $image PNG"
    gdal_translate -q -of ENVI -ot UInt16 "$work/$image.png" "$work/$image.gdal" || die "GDAL cannot read the $image PNG"
done
cmp -s "$work/before.libpng" "$work/after.libpng" || die "libpng decodes the PNGs to different codes"
cmp -s "$work/before.gdal" "$work/after.gdal" || die "GDAL decodes the PNGs to different codes"
rounds_file=$work/png3601
: >"$rounds_file"
for ((k = 1; k <= rounds; k++)); do
    echo "$(timed "$before" -q -f "$work/d3601.dem" "$work/before.png")" \
        "$(timed "$program" -q -f "$work/d3601.dem" "$work/after.png")" >>"$rounds_file"
done
ratio=$(median_ratio 3 1 "$rounds_file")
growth=$(awk -v a="$(stat -c %s "$work/after.png")" -v b="$(stat -c %s "$work/before.png")" 'BEGIN { printf "%.4f", a / b }')
printf '\n3601 x 3601 --full PNG (libpng and GDAL decode both to the same codes)\n'
printf '  time: BEFORE %.0f ms, now %.0f ms: %.3f (aim 0.3 on 8+: %s)\n' \
    "$(median_column 1 "$rounds_file" | awk '{ print $1 / 1000 }')" "$(median_column 3 "$rounds_file" | awk '{ print $1 / 1000 }')" \
    "$ratio" "$(verdict "$ratio" 0.3)"
printf '  size: BEFORE %s bytes, now %s bytes: %s (aim 1.02: %s)\n' "$(stat -c %s "$work/before.png")" \
    "$(stat -c %s "$work/after.png")" "$growth" "$(verdict "$growth" 1.02)"

"$tools/bench_make_dem" 1201 0 "$work/d1201.dem"
"$before" -q "$work/d1201.dem" "$work/before.tga" || die "BEFORE failed on the 1201 DEM"
"$program" -q "$work/d1201.dem" "$work/after.tga" || die "the 1201 DEM failed"
cmp -s "$work/before.tga" "$work/after.tga" || die "the 1201 DEM's images differ"
rounds_file=$work/dem1201
: >"$rounds_file"
for ((k = 1; k <= 4 * rounds; k++)); do
    echo "$(timed "$before" -q "$work/d1201.dem" "$work/before.tga")" \
        "$(timed "$program" -q "$work/d1201.dem" "$work/after.tga")" >>"$rounds_file"
done
ratio=$(median_ratio 3 1 "$rounds_file")
printf '\nThe single 1201 x 1201 DEM run, -j at its default\n'
printf '  time: BEFORE %.1f ms, now %.1f ms: %.3f (aim 1: %s)\n' \
    "$(median_column 1 "$rounds_file" | awk '{ print $1 / 1000 }')" "$(median_column 3 "$rounds_file" | awk '{ print $1 / 1000 }')" \
    "$ratio" "$(verdict "$ratio" 1)"
if command -v valgrind >/dev/null; then
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected :/ { print $NF }'; }
    old=$(count "$before" -q "$work/d1201.dem" "$work/before.tga")
    new=$(count "$program" -q "$work/d1201.dem" "$work/after.tga")
    awk -v old="$old" -v new="$new" -v cells=$((1201 * 1201)) 'BEGIN {
        printf "  instructions per elevation: BEFORE %.3f, now %.3f (%+.4f %%)\n", old / cells, new / cells, (new / old - 1) * 100 }'
fi

"$tools/bench_make_dem" 3601 0 "$work/d3601.dem"
gdal_translate -q -of GTiff -ot Float32 -a_srs EPSG:32617 -outsize 10812 10812 \
    "$work/d3601.dem" "$work/big.tif" 2>/dev/null || die "gdal_translate cannot make the GeoTIFF"
if "$program" -q -f "$work/big.tif" "$work/big.png" 2>"$work/errors"; then
    rounds_file=$work/raster
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        echo "$(timed gdal_translate -q -of PNG -ot UInt16 "$work/big.tif" "$work/gdal.png" 2>/dev/null)" \
            "$(timed "$program" -q -f "$work/big.tif" "$work/big.png")" >>"$rounds_file"
    done
    ratio=$(median_ratio 3 1 "$rounds_file")
    printf '\n10812 x 10812 Float32 GeoTIFF to a --full PNG\n'
    printf '  time: gdal_translate %.0f ms, this program %.0f ms: %.3f (aim 0.3: %s)\n' \
        "$(median_column 1 "$rounds_file" | awk '{ print $1 / 1000 }')" "$(median_column 3 "$rounds_file" | awk '{ print $1 / 1000 }')" \
        "$ratio" "$(verdict "$ratio" 0.3)"
else
    printf '\n10812 x 10812 Float32 GeoTIFF: not read (%s)\n' "$(head -c 200 "$work/errors")"
fi
