#!/usr/bin/env bash
# Placement by coordinates against the levels road, in paired, interleaved
# runs on one core.
#
#   bench/placed.sh [build folder] [rounds] [core]
#
# Defaults: build, 11 rounds, core 2. For a 1201 x 1201 and a 3601 x 3601
# DEM each round runs the program on the command line: plain (the levels
# road), --geo, --full and --geo --full. Then a 2 x 2 block of adjoining
# 1201 x 1201 tiles placed with --geo, against --geo on one of them.
#
# Prints each run's median time and peak resident memory, the median of the
# rounds' ratios against the first run of its table beside its aim, and the
# peak memory a placed image takes beyond its road, in bytes per image cell.
# The exit status is 0 whether or not the aims are met; it is 1 only when a
# conversion fails or an image is wrong.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-11}
core=${3:-2}
program=$build/quelltar
tools=$build/bench
for tool in "$program" "$tools"/bench_{make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done

# The aims: --geo at most this multiple of the levels road's time; a placed
# image at most this many bytes per cell beyond its road's peak; the block
# of four at most this multiple of one tile.
geo_aim=1.3 memory_aim=2 block_aim=4.5

work=$(mktemp -d /tmp/qplaced.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "placed.sh: $*" >&2; exit 1; }
timed() { taskset -c "$core" "$tools/bench_run_timed" "$program" -q "$@"; }
check_run() {
    local errors=$work/errors
    "$program" -q "$@" 2>"$errors" || die "failed: $* ($(head -c 300 "$errors"))"
    [ ! -s "$errors" ] || die "diagnostics from $*: $(head -c 300 "$errors")"
}

# Median times, peaks and ratios of a file of rounds, "US KIB" per run in
# turn, each run's ratio to the first beside its aim. Arguments: the runs'
# labels, their aims (the first empty), the file.
report() {
    awk -v labels="$1" -v aims="$2" '
    function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { n++; for (p = 1; 2 * p <= NF; p++) { us[p, n] = $(2 * p - 1); kib[p, n] = $(2 * p) }; runs = NF / 2 }
    END {
        split(labels, label, ","); split(aims, aim, ",")
        printf "  %-16s %10s %10s %8s   %s\n", "", "median", "peak", "ratio", "aim"
        for (p = 1; p <= runs; p++) {
            for (k = 1; k <= n; k++) { t[k] = us[p, k] / 1000; m[k] = kib[p, k] / 1024; r[k] = us[p, k] / us[1, k] }
            printf "  %-16s %7.1f ms %6.1f MiB", label[p], median(t, n), median(m, n)
            if (p > 1) {
                q = median(r, n)
                printf " %8.2f", q
                if (aim[p] != "") printf "   ratio <= %.2f: %s", aim[p], q <= aim[p] ? "met" : "not met"
            }
            printf "\n"
        }
    }' "$3"
}

# The peak beyond a road's, in bytes per image cell, from the medians of
# two runs' columns of the rounds file. Arguments: label, road's column,
# placed run's column, cells, file.
memory_beyond() {
    awk -v label="$1" -v road="$2" -v placed="$3" -v cells="$4" -v aim="$memory_aim" '
    function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { n++; a[n] = $(2 * road); b[n] = $(2 * placed) }
    END {
        extra = (median(b, n) - median(a, n)) * 1024 / cells
        printf "  %-34s %5.2f bytes per cell   <= %d: %s\n", label, extra, aim, extra <= aim ? "met" : "not met"
    }' "$5"
}

"$tools/bench_make_dem" 1201 0 "$work/d1201.dem"
"$tools/bench_make_dem" 3601 0 "$work/d3601.dem"
echo "Paired, interleaved runs on core $core, $rounds rounds."

for size in 1201 3601; do
    dem=$work/d$size.dem
    check_run "$dem" "$work/plain.tga"
    check_run -g "$dem" "$work/geo.tga"
    check_run -f "$dem" "$work/full.tga"
    check_run -gf "$dem" "$work/geofull.tga"
    # An unsheared tile is placed as the plain conversion has it.
    cmp -s "$work/plain.tga" "$work/geo.tga" || die "--geo of the square tile differs from its plain image"
    cmp -s "$work/full.tga" "$work/geofull.tga" || die "--geo --full of the square tile differs from --full"
    rounds_file=$work/rounds$size
    full_file=$work/full$size
    : >"$rounds_file"
    : >"$full_file"
    for ((k = 1; k <= rounds; k++)); do
        echo "$(timed "$dem" "$work/plain.tga") $(timed -g "$dem" "$work/geo.tga")" >>"$rounds_file"
        echo "$(timed -f "$dem" "$work/full.tga") $(timed -gf "$dem" "$work/geofull.tga")" >>"$full_file"
    done
    printf '\n%s x %s\n' "$size" "$size"
    report "levels,--geo" ",$geo_aim" "$rounds_file"
    report "--full,--geo --full" ",$geo_aim" "$full_file"
    memory_beyond "--geo beyond the levels road" 1 2 $((size * size)) "$rounds_file"
    memory_beyond "--geo --full beyond --full" 1 2 $((size * size)) "$full_file"
done

for quad in "0 0" "1 0" "0 1" "1 1"; do
    read -r column row <<<"$quad"
    "$tools/bench_make_dem" 1201 "$column" "$work/q$column$row.dem" "$row"
done
quads=("$work/q00.dem" "$work/q10.dem" "$work/q01.dem" "$work/q11.dem")
check_run -g "${quads[@]}" "$work/block.tga"
[ "$(stat -c %s "$work/block.tga")" -eq $((18 + 3 * 2401 * 2401)) ] || die "the block is not 2401 x 2401"
rounds_file=$work/rounds_block
: >"$rounds_file"
for ((k = 1; k <= rounds; k++)); do
    echo "$(timed -g "$work/q00.dem" "$work/one.tga") $(timed -g "${quads[@]}" "$work/block.tga")" >>"$rounds_file"
done
printf '\nA 2 x 2 block of 1201 x 1201 tiles with --geo, against --geo on one tile\n'
report "one tile,block of four" ",$block_aim" "$rounds_file"
