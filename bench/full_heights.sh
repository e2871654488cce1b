#!/usr/bin/env bash
# Full heights (--full) against the levels, in paired, interleaved runs on
# one core.
#
#   bench/full_heights.sh [build folder] [rounds] [core]
#
# Defaults: build, 11 rounds, core 2. For a 1201 x 1201 DEM and a 3601 x 3601
# one (bench_make_dem), each round converts the DEM on the command line into
# a TGA, once with the levels and once with --full, one after the other.
# Prints each road's median time and peak resident memory, the median over
# the rounds of each round's time ratio --full / levels, and the median
# extra peak memory of --full in bytes per image cell, each beside its aim.
# The exit status is 0 whether or not the aims are met; 1 when a run fails.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-11}
core=${3:-2}
program=$build/quelltar
tools=$build/bench
time_aim=1.3 memory_aim=2.0

for tool in "$program" "$tools"/bench_{make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/qfull.XXXXXX)
trap 'rm -rf "$work"' EXIT
die() { echo "full_heights.sh: $*" >&2; exit 1; }

# One run on the chosen core; prints "MICROSECONDS PEAK_KIB".
timed() { taskset -c "$core" "$tools/bench_run_timed" "$program" -q "$@"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
verdict() { awk -v v="$1" -v aim="$2" 'BEGIN { print (v <= aim ? "met" : "not met") }'; }

echo "Paired, interleaved runs on core $core, $rounds rounds; peak is the resident set."
for size in 1201 3601; do
    dem=$work/d$size.dem levels=$work/l$size.tga full=$work/f$size.tga
    "$tools/bench_make_dem" "$size" 0 "$dem"
    "$program" -q "$dem" "$levels" || die "the levels run failed on $dem"
    "$program" -q --full "$dem" "$full" || die "the --full run failed on $dem"
    [ "$(stat -c %s "$full")" -eq $((18 + 3 * size * size)) ] || die "$full has the wrong size"
    rounds_file=$work/rounds$size
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        levels_run=$(timed "$dem" "$levels") && full_run=$(timed --full "$dem" "$full") ||
            die "a run of round $k failed"
        echo "$levels_run $full_run" >>"$rounds_file"
    done
    cells=$((size * size))
    levels_ms=$(awk '{ print $1 / 1000 }' "$rounds_file" | median)
    full_ms=$(awk '{ print $3 / 1000 }' "$rounds_file" | median)
    levels_mib=$(awk '{ print $2 / 1024 }' "$rounds_file" | median)
    full_mib=$(awk '{ print $4 / 1024 }' "$rounds_file" | median)
    ratio=$(awk '{ print $3 / $1 }' "$rounds_file" | median)
    extra=$(awk -v cells="$cells" '{ print ($4 - $2) * 1024 / cells }' "$rounds_file" | median)
    printf '\n%s x %s\n' "$size" "$size"
    printf '  %-10s %8.1f ms %7.1f MiB\n' levels "$levels_ms" "$levels_mib"
    printf '  %-10s %8.1f ms %7.1f MiB\n' --full "$full_ms" "$full_mib"
    printf '  time ratio --full / levels %.3f   aim <= %s: %s\n' "$ratio" "$time_aim" \
        "$(verdict "$ratio" "$time_aim")"
    printf '  extra peak %.3f bytes a cell      aim <= %s: %s\n' "$extra" "$memory_aim" \
        "$(verdict "$extra" "$memory_aim")"
done
