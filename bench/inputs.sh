#!/usr/bin/env bash
# Compressed and SRTM inputs, in paired, interleaved runs on one core.
#
#   bench/inputs.sh [build folder] [rounds] [core]
#
# Defaults: build, 11 rounds, core 2. For the benchmark's 1201 x 1201 and
# 3601 x 3601 DEMs gzip-compressed, each round runs the program on the
# .dem.gz against `gunzip -c` into a file followed by the program on that
# file; for 1201 x 1201 and 3601 x 3601 SRTM tiles (written by
# gdal_translate -of SRTMHGT from the DEMs), the program against
# bench_io_limit on the tile. The program runs on the command line, -q.
# Prints the median times, the median of the rounds' ratios and the peak
# resident memory beside the aims; the status is 1 only when a run fails
# or the images differ.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-11}
core=${3:-2}
program=$build/quelltar
tools=$build/bench

# The aims: the compressed input at most the time of decompressing first;
# the tile at most this multiple of the I/O limit; peak memory in MiB.
gzip_aim=1.0 srtm_aim=1.5
declare -A memory_aim=([1201]=8 [3601]=20)

for tool in "$program" "$tools"/bench_{io_limit,make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done
command -v gdal_translate >/dev/null || { echo "gdal_translate is needed for the SRTM tile" >&2; exit 2; }

work=$(mktemp -d /tmp/qinputs.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "inputs.sh: $*" >&2; exit 1; }

timed() { taskset -c "$core" "$tools/bench_run_timed" "$@"; }
# The road without compressed input: decompress into a file, then convert it.
decompress_then_run() {
    timed sh -c 'gunzip -c "$1" >"$2" && exec "$3" -q "$2" "$4"' sh "$1" "$2" "$program" "$3"
}

median_report() {
    awk -v labels="$1" -v aim="$2" -v memory_aim="$3" '
    function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { n++; a[n] = $1 / 1000; am[n] = $2 / 1024; b[n] = $3 / 1000; bm[n] = $4 / 1024; r[n] = $1 / $3 }
    END {
        split(labels, label, ";")
        q = median(r, n); mib = median(am, n)
        printf "  %-34s %7.1f ms %6.1f MiB\n", label[1], median(a, n), mib
        printf "  %-34s %7.1f ms %6.1f MiB\n", label[2], median(b, n), median(bm, n)
        printf "  ratio %.2f (aim <= %.2f: %s), peak %.1f MiB (aim <= %s MiB: %s)\n", q, aim,
            q <= aim ? "met" : "not met", mib, memory_aim, mib <= memory_aim ? "met" : "not met"
    }' "$4"
}

echo "Paired, interleaved runs on core $core, $rounds rounds; a ratio is the median of each"
echo "round's time of the program over the other's; peak is the resident set."

for size in 1201 3601; do
    "$tools/bench_make_dem" "$size" 0 "$work/d$size.dem"
    gzip -c "$work/d$size.dem" >"$work/d$size.dem.gz"
    "$program" -q "$work/d$size.dem.gz" "$work/g$size.tga" || die "the .dem.gz run failed"
    "$program" -q "$work/d$size.dem" "$work/p$size.tga" || die "the .dem run failed"
    cmp -s "$work/g$size.tga" "$work/p$size.tga" || die "the images of d$size.dem.gz and d$size.dem differ"
    rounds_file=$work/gzip$size
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        compressed=$(timed "$program" -q "$work/d$size.dem.gz" "$work/g$size.tga") &&
            plain=$(decompress_then_run "$work/d$size.dem.gz" "$work/u$size.dem" "$work/p$size.tga") ||
            die "a run of round $k failed"
        echo "$compressed $plain" >>"$rounds_file"
    done
    printf '\n%s x %s DEM, %s bytes gzip-compressed\n' "$size" "$size" "$(stat -c %s "$work/d$size.dem.gz")"
    median_report "program on the .dem.gz;gunzip -c, then the program" "$gzip_aim" "${memory_aim[$size]}" \
        "$rounds_file"
done

# A tile of n samples a side spans one degree between its edge cells'
# centres: its cells reach half a spacing beyond them.
for size in 1201 3601; do
    read -r west north east south < <(awk -v n="$size" 'BEGIN {
        h = 0.5 / (n - 1); printf "%.9f %.9f %.9f %.9f\n", -123 - h, 46 + h, -122 + h, 45 - h }')
    gdal_translate -q -of GTiff -ot Int16 -a_srs EPSG:4326 -outsize "$size" "$size" \
        -a_ullr "$west" "$north" "$east" "$south" "$work/d$size.dem" "$work/t$size.tif" 2>/dev/null
    mkdir -p "$work/s$size"
    tile_file=$work/s$size/N45W123.hgt
    gdal_translate -q -of SRTMHGT "$work/t$size.tif" "$tile_file"
    [ "$(stat -c %s "$tile_file")" -eq $((2 * size * size)) ] || die "the $size tile has the wrong size"
    "$program" -q "$tile_file" "$work/h.tga" || die "the .hgt run failed"
    rounds_file=$work/srtm$size
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        tile=$(timed "$program" -q "$tile_file" "$work/h.tga") &&
            limit=$(timed "$tools/bench_io_limit" "$tile_file" "$work/l.tga") || die "a run of round $k failed"
        echo "$tile $limit" >>"$rounds_file"
    done
    cmp -s <(head -c 18 "$work/h.tga") <(head -c 18 "$work/l.tga") || die "the tile's image is not the I/O limit's size"
    printf '\n%s x %s SRTM tile, %s bytes\n' "$size" "$size" "$(stat -c %s "$tile_file")"
    median_report "program on the .hgt;I/O limit" "$srtm_aim" "${memory_aim[$size]}" "$rounds_file"
done
