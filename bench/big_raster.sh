#!/usr/bin/env bash
# A 3DEP-sized raster through GDAL against gdal_translate, in paired,
# interleaved runs on the same processors: a generated 10812 x 10812 Float32 GeoTIFF
# (tiled, deflate, NAD83 geographic, -999999 no data; make_big_raster.py)
# to a 16-bit PNG with --full, against
#   gdal_translate -of PNG -ot UInt16 -scale LO HI 1 65535
# of the same file (LO and HI its data's range, as --full takes it).
#
#   bench/big_raster.sh [build folder] [rounds] [processors] [side]
#
# Defaults: build, 3 rounds, every processor this shell may use (a taskset
# list such as 2 or 0-7 narrows them; the program takes as many threads),
# 10812. Prints each round's times, the median of the ratios program /
# gdal_translate beside its aim (0.3), and
# the program's peak memory beside its aim: 2 bytes a cell plus 96 MiB.
# The exit status is 0 whether or not the aims are met; 1 when a run fails.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
cores=${3:-$(taskset -pc $$ | sed 's/.*: //')}
side=${4:-10812}
program=$build/quelltar
tools=$build/bench
time_aim=0.3

for tool in "$program" "$tools/bench_run_timed"; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done
command -v gdal_translate >/dev/null || { echo "big_raster.sh: no gdal_translate" >&2; exit 2; }
/usr/bin/python3 -c 'import numpy, osgeo.gdal' 2>/dev/null || { echo "big_raster.sh: no python3-gdal" >&2; exit 2; }

work=$(mktemp -d /tmp/qbig.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "big_raster.sh: $*" >&2; exit 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() { taskset -c "$cores" "$tools/bench_run_timed" "$@"; }

tile=$work/tile.tif
/usr/bin/python3 "$(dirname "$0")/make_big_raster.py" "$tile" "$side" || die "the tile was not made"
# The data's range, as GDAL computes it exactly (no sidecar file kept).
range=$(GDAL_PAM_ENABLED=NO gdalinfo -mm "$tile" | sed -n 's/.*Computed Min\/Max=\([^,]*\),\(.*\)/\1 \2/p')
[ -n "$range" ] || die "gdalinfo gave no range"
read -r lo hi <<<"$range"

: >"$work/ratios"
peak=0
echo "Paired runs on processors $cores: gdal_translate -scale $lo $hi, then quelltar --full, of a ${side}^2 Float32 tile"
for ((k = 1; k <= rounds; k++)); do
    read -r gdal_us _ < <(GDAL_PAM_ENABLED=NO timed "$(command -v gdal_translate)" -q -of PNG -ot UInt16 \
        -scale "$lo" "$hi" 1 65535 "$tile" "$work/gdal.png" 2>/dev/null) || die "gdal_translate failed"
    read -r run_us run_kib < <(timed "$program" -q --full "$tile" "$work/quelltar.png") || die "quelltar failed"
    echo "round $k: quelltar $((run_us / 1000)) ms, gdal_translate $((gdal_us / 1000)) ms, quelltar's peak $run_kib KiB"
    awk -v a="$run_us" -v b="$gdal_us" 'BEGIN { print a / b }' >>"$work/ratios"
    peak=$((run_kib > peak ? run_kib : peak))
done
ratio=$(median <"$work/ratios")
aim_kib=$(( (2 * side * side) / 1024 + 96 * 1024 ))
awk -v r="$ratio" -v aim="$time_aim" 'BEGIN { printf "time: quelltar / gdal_translate %.3f (aim at most %.1f: %s)\n", r, aim, r <= aim ? "met" : "not met" }'
awk -v p="$peak" -v aim="$aim_kib" 'BEGIN { printf "peak: %d KiB, %.3f of 2 bytes a cell plus 96 MiB (%d KiB: %s)\n", p, p / aim, aim, p <= aim ? "met" : "not met" }'
