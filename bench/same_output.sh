#!/usr/bin/env bash
# Every run of the program against an earlier build of it, byte for byte:
# standard output, standard error, exit status, the image and the include.
#
#   bench/same_output.sh BEFORE [build folder] [BEFORE_TWO_PASSES]
#
# BEFORE is the earlier program; BEFORE_TWO_PASSES its two-pass build,
# which the reading road of every file is compared by. The inputs: the fuzz
# corpus, the real DEM files beside the project (where they are), the
# example tiles, the benchmark's tiles as DEM, gzip and SRTM; each alone
# and in pairs, in modes 1 and 2 on the command line and in the dialogue,
# with -q, --full, every format, --inc and --geo. Prints each run that
# differs; the exit status is 1 where one does.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: bench/same_output.sh BEFORE [build folder] [BEFORE_TWO_PASSES]" >&2; exit 2; }
before=$(realpath "$1")
build=$(cd "${2:-build}" && pwd)
before_two=${3:+$(realpath "$3")}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
realdata=$source_dir/../shared/realdata

work=$(mktemp -d /tmp/qsame.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/run"

# The inputs, under short names of their own (the dialogue takes 39
# characters at most).
n=0
add() { n=$((n + 1)); cp "$1" "$work/in/$(printf 'f%03d' $n)${2:-.dem}"; }
for f in "$source_dir"/tests/fuzz/corpus/single/* "$source_dir"/tests/fuzz/corpus/stitch/*; do add "$f"; done
if [ -d "$realdata" ]; then for f in "$realdata"/*; do [ "${f##*.}" = md ] || add "$f"; done; fi
for tile in west east utm-sw utm-se utm-nw utm-ne; do
    "$build/quelltar_example_dem" "$work/e.dem" "$tile" && add "$work/e.dem"
done
"$build/bench/bench_make_dem" 1201 0 "$work/b0.dem" && add "$work/b0.dem"
"$build/bench/bench_make_dem" 1201 1 "$work/b1.dem" && add "$work/b1.dem"
"$build/bench/bench_make_dem" 1201 0 "$work/b2.dem" 1 && add "$work/b2.dem"
gzip -c "$work/b0.dem" >"$work/b0.dem.gz" && add "$work/b0.dem.gz" .dem.gz
if command -v gdal_translate >/dev/null; then
    for row in 45 46; do
        h=$(awk 'BEGIN { printf "%.9f", 0.5 / 1200 }')
        gdal_translate -q -of GTiff -ot Int16 -a_srs EPSG:4326 -outsize 1201 1201 \
            -a_ullr "$(awk -v h="$h" 'BEGIN{print -123 - h}')" "$(awk -v h="$h" -v r=$row 'BEGIN{print r + 1 + h}')" \
            "$(awk -v h="$h" 'BEGIN{print -122 + h}')" "$(awk -v h="$h" -v r=$row 'BEGIN{print r - h}')" \
            "$work/b0.dem" "$work/t.tif" 2>/dev/null &&
            gdal_translate -q -of SRTMHGT "$work/t.tif" "$work/in/N${row}W123.hgt"
    done
fi
inputs=("$work"/in/*)
[ -n "${SAME_ONLY:-}" ] && inputs=("$work"/in/$SAME_ONLY)

differ=0
cases=0
# Runs one case with both programs and compares what they left.
compare() {
    local feed=$1; shift
    local side program
    cases=$((cases + 1))
    for side in before after; do
        program=$before
        [ "$side" = after ] && program=$build/quelltar
        if [ "${1:-}" = two ]; then
            program=$before_two
            [ "$side" = after ] && program=$build/tests/quelltar_two_passes
        fi
        rm -rf "$work/run" && mkdir "$work/run" && cd "$work/run"
        local args=("${@:2}")
        printf '%b' "$feed" | "$program" "${args[@]}" >"$work/$side.out" 2>"$work/$side.err"
        echo $? >"$work/$side.status"
        local made
        for made in o.tga o.png o.pgm o.inc; do
            [ -e "$made" ] && cp "$made" "$work/$side.$made" || rm -f "$work/$side.$made"
        done
    done
    local what
    for what in out err status o.tga o.png o.pgm o.inc; do
        if ! cmp -s "$work/before.$what" "$work/after.$what" 2>/dev/null &&
            { [ -e "$work/before.$what" ] || [ -e "$work/after.$what" ]; }; then
            echo "differs ($what): ${*:2} ${feed:+(dialogue)}"
            differ=1
            return
        fi
    done
}

single_options=("" "-q" "--full" "--format=png" "--format=pgm" "--full --format=png" "--inc o.inc"
                "--full --inc o.inc" "--geo" "--geo --full --inc o.inc" "--geo --format=pgm")
pair_options=("" "--full" "--full --inc o.inc" "--geo" "--geo --full --inc o.inc" "-q --format=png")

for f in "${inputs[@]}"; do
    for options in "${single_options[@]}"; do
        # shellcheck disable=SC2086
        compare "" one $options "$f" o.tga
    done
    compare "k1\n../in/$(basename "$f")\no.tga\nk" one
    [ -n "$before_two" ] && compare "" two "$f" o.tga && compare "" two --full "$f" o.tga
done
for ((k = 0; k + 1 < ${#inputs[@]}; k++)); do
    a=$(basename "${inputs[k]}") b=$(basename "${inputs[k + 1]}")
    for options in "${pair_options[@]}"; do
        # shellcheck disable=SC2086
        compare "" one $options "$work/in/$a" "$work/in/$b" o.tga
        # shellcheck disable=SC2086
        compare "" one $options "$work/in/$b" "$work/in/$a" o.tga
    done
done
# The dialogue's stitch, its names typed from the run's folder.
for ((k = 0; k + 1 < ${#inputs[@]}; k += 3)); do
    a=../in/$(basename "${inputs[k]}") b=../in/$(basename "${inputs[k + 1]}")
    compare "k2\n$a\n$b\no.tga\nk" one
done
echo "$cases cases, $([ $differ = 0 ] && echo "all the same" || echo "some differ")"
exit $differ
