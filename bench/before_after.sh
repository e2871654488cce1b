#!/usr/bin/env bash
# Whole conversions by the program against an earlier build of it, in
# paired, interleaved runs on one core.
#
#   bench/before_after.sh BEFORE [build folder] [rounds] [core]
#
# BEFORE is the earlier program; defaults: build, 11 rounds, core 2. For a
# 1201 x 1201 DEM and a 3601 x 3601 one, each round runs, one after the
# other: BEFORE in mode 1 onto an existing output, the program onto an
# existing output, and the program onto a name not yet taken (the earlier
# image removed first, outside the timing). The program writes each image
# to a new file renamed over the name, where BEFORE empties the existing
# file and writes into it; the last column shows what the rename over an
# existing image costs against a rename onto a free name.
#
# Prints each run's median time and the median over the rounds of each
# round's ratio BEFORE / this. The exit status is 1 only when a conversion
# fails or two images differ.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: bench/before_after.sh BEFORE [build folder] [rounds] [core]" >&2; exit 2; }
before=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
rounds=${3:-11}
core=${4:-2}
program=$build/quelltar

tools=$build/bench
for tool in "$before" "$program" "$tools"/bench_{make_dem,run_timed}; do
    [ -x "$tool" ] || { echo "no $tool; build first (with -DQUELLTAR_BENCHMARKS=ON)" >&2; exit 2; }
done

# Short, since the dialogue takes names of at most 39 characters.
work=$(mktemp -d /tmp/qbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

die() { echo "before_after.sh: $*" >&2; exit 1; }

# One run on the chosen core; prints "MICROSECONDS PEAK_KIB".
mode1() { taskset -c "$core" "$tools/bench_run_timed" --feed "$(printf 'k1\n%s\n%s\nk' "$2" "$3")" "$1"; }

report() {
    awk '
    function median(list, n,   i, j, t) {
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
        return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    }
    { n++; for (p = 1; 2 * p <= NF; p++) { us[p, n] = $(2 * p - 1); ratio[p, n] = $1 / $(2 * p - 1) } programs = NF / 2 }
    END {
        split("before (existing output),after (existing output),after (new name)", label, ",")
        printf "  %-26s %10s %8s\n", "", "median", "ratio"
        for (p = 1; p <= programs; p++) {
            for (k = 1; k <= n; k++) { t[k] = us[p, k] / 1000; r[k] = ratio[p, k] }
            printf "  %-26s %7.1f ms", label[p], median(t, n)
            if (p > 1)
                printf " %8.3f", median(r, n)
            printf "\n"
        }
    }' "$1"
}

"$tools/bench_make_dem" 1201 0 "$work/d1201.dem"
"$tools/bench_make_dem" 3601 0 "$work/d3601.dem"

echo "Paired, interleaved runs on core $core, $rounds rounds. A ratio is the median of each"
echo "round's time of the earlier program over this one's."

for size in 1201 3601; do
    dem=$work/d$size.dem old=$work/b$size.tga new=$work/a$size.tga fresh=$work/f$size.tga
    mode1 "$before" "$dem" "$old" >/dev/null || die "the earlier program failed on $dem"
    mode1 "$program" "$dem" "$new" >/dev/null || die "the program failed on $dem"
    cmp -s "$old" "$new" || die "the images of $dem differ"
    rounds_file=$work/rounds$size
    : >"$rounds_file"
    for ((k = 1; k <= rounds; k++)); do
        rm -f "$fresh"
        before_run=$(mode1 "$before" "$dem" "$old") && after_run=$(mode1 "$program" "$dem" "$new") &&
            fresh_run=$(mode1 "$program" "$dem" "$fresh") || die "a run of round $k failed"
        echo "$before_run $after_run $fresh_run" >>"$rounds_file"
    done
    cmp -s "$old" "$fresh" || die "the images of $dem differ"
    printf '\n%s x %s, mode 1:\n' "$size" "$size"
    report "$rounds_file"
done
