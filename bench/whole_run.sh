#!/usr/bin/env bash
# Whole conversions against two plain reference programs built from bench/,
# in paired, interleaved runs on one core.
#
#   bench/whole_run.sh [build folder] [rounds] [core]
#
# Defaults: build, 11 rounds, core 2. For a 1201 x 1201 DEM (a full-size
# 1:250,000 quadrangle) and a 3601 x 3601 one, each round runs, one after
# the other: the program in mode 1, fed its dialogue through a pipe as a
# script feeds it; bench_two_pass, two plain passes over the file, a
# transpose and the image; and bench_io_limit, which only reads the file
# once and writes an image of the same size once. Then mode 2 on two
# adjoining 1201 x 1201 tiles, each round against mode 1 on each tile.
#
# Prints each program's median time, the median over the rounds of each
# round's ratio program / reference, and the peak resident memory, each
# beside its aim. The exit status is 0 whether or not the aims are met; it
# is 1 only when a conversion fails or its image is wrong.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
rounds=${2:-11}
core=${3:-2}
program=$build/quelltar

# The aims: mode 1 takes at most this share of the two-pass reference's
# time and at most this multiple of the I/O limit's, on both sizes, within
# this peak memory in MiB per size; mode 2 takes at most this share of the
# time of two mode-1 runs.
two_pass_aim=0.7 io_limit_aim=2.0 stitch_aim=0.9
declare -A memory_aim=([1201]=8 [3601]=20)

tools=$build/bench
for tool in "$program" "$tools"/bench_{two_pass,io_limit,make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 2; }
done

# Short, since the dialogue takes names of at most 39 characters.
work=$(mktemp -d /tmp/qbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

die() { echo "whole_run.sh: $*" >&2; exit 1; }

# One run on the chosen core; prints "MICROSECONDS PEAK_KIB".
timed() { taskset -c "$core" "$tools/bench_run_timed" "$@"; }
mode1() { timed --feed "$(printf 'k1\n%s\n%s\nk' "$1" "$2")" "$program"; }
mode2() { timed --feed "$(printf 'k2\n%s\n%s\n%s\nk' "$1" "$2" "$3")" "$program"; }
two_pass() { timed "$tools/bench_two_pass" "$1" "$2"; }
io_limit() { timed "$tools/bench_io_limit" "$1" "$2"; }

# Runs a command once, as a check that also warms the page cache: it must
# succeed and write nothing on standard error.
check_run() {
    local errors=$work/errors
    "$@" >/dev/null 2>"$errors" || die "failed: $* ($(head -c 300 "$errors"))"
    [ ! -s "$errors" ] || die "diagnostics from $*: $(head -c 300 "$errors")"
}

tga_bytes() { echo $((18 + 3 * $1 * $2)); }
require_size() {
    local actual
    actual=$(stat -c %s "$1")
    [ "$actual" -eq "$2" ] || die "$1 is $actual bytes, expected $2"
}

# The table of a file of rounds, one line per round, "US KIB" for each
# program in turn: each program's median time and median peak memory, and
# for each program after the first the median of the rounds' ratios
# first / this, each beside its aim. Arguments: the programs' labels, the
# ratio aims (one per program, the first empty), the first program's
# memory aim in MiB (or empty), the file.
report() {
    awk -v labels="$1" -v aims="$2" -v memory_aim="$3" '
    function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    function verdict(value, aim) { return value <= aim ? "met" : "not met" }
    {
        n++
        for (p = 1; 2 * p <= NF; p++) {
            us[p, n] = $(2 * p - 1); kib[p, n] = $(2 * p); ratio[p, n] = $1 / $(2 * p - 1)
        }
        programs = NF / 2
    }
    END {
        split(labels, label, ","); split(aims, aim, ",")
        printf "  %-20s %10s %10s %8s   %s\n", "", "median", "peak", "ratio", "aim"
        for (p = 1; p <= programs; p++) {
            for (k = 1; k <= n; k++) { t[k] = us[p, k] / 1000; m[k] = kib[p, k] / 1024; r[k] = ratio[p, k] }
            ms = median(t, n); mib = median(m, n); q = median(r, n)
            printf "  %-20s %7.1f ms %6.1f MiB", label[p], ms, mib
            if (p > 1)
                printf " %8.2f   ratio <= %.2f: %s", q, aim[p], verdict(q, aim[p])
            else if (memory_aim != "")
                printf " %8s   peak <= %s MiB: %s", "", memory_aim, verdict(mib, memory_aim)
            printf "\n"
        }
    }' "$4"
}

"$tools/bench_make_dem" 1201 0 "$work/d1201.dem"
"$tools/bench_make_dem" 3601 0 "$work/d3601.dem"
"$tools/bench_make_dem" 1201 1 "$work/east.dem"

echo "Paired, interleaved runs on core $core, $rounds rounds. A ratio is the median of each"
echo "round's time of the first program over this one's; peak is the resident set."

for size in 1201 3601; do
    dem=$work/d$size.dem
    out=$work/p$size.tga reference=$work/r$size.tga limit=$work/l$size.tga
    [ ${#dem} -le 39 ] && [ ${#out} -le 39 ] || die "work folder $work is too long a name"

    check_run mode1 "$dem" "$out"
    check_run two_pass "$dem" "$reference"
    check_run io_limit "$dem" "$limit"
    require_size "$out" "$(tga_bytes "$size" "$size")"
    require_size "$limit" "$(tga_bytes "$size" "$size")"
    cmp -s "$out" "$reference" || die "the program's image of $dem differs from the two-pass reference's"

    rounds_file=$work/rounds$size
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        program_run=$(mode1 "$dem" "$out") && two_pass_run=$(two_pass "$dem" "$reference") &&
            limit_run=$(io_limit "$dem" "$limit") || die "a run of round $k failed"
        echo "$program_run $two_pass_run $limit_run" >>"$rounds_file"
    done
    printf '\n%s x %s: %s bytes in, %s bytes out\n' "$size" "$size" "$(stat -c %s "$dem")" "$(stat -c %s "$out")"
    report "program (mode 1),two-pass reference,I/O limit" ",$two_pass_aim,$io_limit_aim" \
        "${memory_aim[$size]}" "$rounds_file"
done

west_dem=$work/d1201.dem east_dem=$work/east.dem
stitched=$work/s.tga west=$work/w.tga east=$work/e.tga
check_run mode2 "$west_dem" "$east_dem" "$stitched"
check_run mode1 "$east_dem" "$east"
require_size "$stitched" "$(tga_bytes 2402 1200)"
rounds_file=$work/rounds_stitch
: >"$rounds_file"
for ((k = 1; k <= rounds; k++)); do
    stitch_run=$(mode2 "$west_dem" "$east_dem" "$stitched") && west_run=$(mode1 "$west_dem" "$west") &&
        east_run=$(mode1 "$east_dem" "$east") || die "a run of round $k failed"
    read -r west_us west_kib <<<"$west_run"
    read -r east_us east_kib <<<"$east_run"
    echo "$stitch_run $((west_us + east_us)) $((west_kib > east_kib ? west_kib : east_kib))" >>"$rounds_file"
done
printf '\nMode 2 on two adjoining 1201 x 1201 tiles, against mode 1 on each tile\n'
report "mode 2,two mode-1 runs" ",$stitch_aim" "" "$rounds_file"
