#!/usr/bin/env bash
# Times a batch of 1000 small tiles converted on all cores through
# xargs -P $(nproc), each batch run as a whole: once through the command
# line, once through the scripted dialogue
#   printf 'k1\nin.dem\nout.tga\nk' | quelltar
# as a script had to feed it before. Both go through the same sh -c per
# tile; the command line is also timed without a shell, xargs handing it
# the names in pairs. The batches are interleaved, round after round. They
# run in the tiles' folder, on names short enough for the dialogue.
#
#   bench/batch.sh [build folder] [rounds]
#
# Prints every round's times, their medians and the ratios of the medians.
set -euo pipefail

build=${1:-build}
rounds=${2:-5}
program=$(cd "$build" && pwd)/quelltar
[ -x "$program" ] || { echo "no program at $program; build first" >&2; exit 2; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tiles"

# Tiles in a batch, and profiles and elevations per profile of each.
tiles=1000
size=60

# One tile in the standard fixed layout, 30 m spacing, copied to every
# name: a 1024-byte type A record, then one type B record per profile.
awk -v size="$size" '
function dreal(v,   e, m, s) {
    s = v < 0 ? "-" : ""; m = v < 0 ? -v : v; e = 0
    if (m != 0) { while (m >= 1) { m /= 10; e++ } while (m < 0.1) { m *= 10; e-- } }
    return sprintf("%24s", sprintf("%s%.15fD%s%02d", s, m, e < 0 ? "-" : "+", e < 0 ? -e : e))
}
function int6(v) { return sprintf("%6d", v) }
function block(text) { printf "%-1024s", text }
BEGIN {
    a = sprintf("%-144s", "BATCH TILE") int6(1) int6(1) int6(1) int6(17)
    for (k = 0; k < 15; k++) a = a dreal(0)
    a = a int6(2) int6(2) int6(4)
    e = 500000 + 30 * (size - 1); n = 4400000 + 30 * (size - 1)
    a = a dreal(500000) dreal(4400000) dreal(500000) dreal(n) dreal(e) dreal(n) dreal(e) dreal(4400000)
    a = a dreal(0) dreal(1000) dreal(0) int6(0)
    a = a sprintf("%12.6E%12.6E%12.6E", 30, 30, 1) int6(1) int6(size)
    block(a)
    for (x = 1; x <= size; x++) {
        b = int6(1) int6(x) int6(size) int6(1)
        b = b dreal(500000 + 30 * (x - 1)) dreal(4400000) dreal(0) dreal(0) dreal(1000)
        for (y = 1; y <= size; y++) b = b int6((x * 7 + y * 13) % 1000)
        block(b)
    }
}' >"$work/tile.dem"
for ((k = 1; k <= tiles; k++)); do
    cp "$work/tile.dem" "$work/tiles/n39w106_tile_$k.dem"
done
cd "$work/tiles"

expected=$((18 + 3 * size * size))

# Every tile must have its image of the right size; then the images go.
check_and_clear() {
    local made
    made=$(find . -name '*.tga' -size "${expected}c" | wc -l)
    [ "$made" -eq "$tiles" ] || { echo "$1: $made of $tiles images made" >&2; exit 1; }
    find . -name '*.tga' -delete
}

dialogue_batch() {
    find . -name '*.dem' -print0 |
        xargs -0 -n 1 -P "$cores" sh -c \
            'printf "k1\n%s\n%s\nk" "$1" "${1%.dem}.tga" | "$0" >/dev/null' "$program"
}

command_line_batch() {
    find . -name '*.dem' -print0 |
        xargs -0 -n 1 -P "$cores" sh -c '"$0" -q "$1" "${1%.dem}.tga"' "$program"
}

command_line_pairs_batch() {
    find . -name '*.dem' -printf '%p\0%p\0' | sed -z 'n; s/\.dem$/.tga/' |
        xargs -0 -n 2 -P "$cores" "$program" -q
}

milliseconds() {
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Warm the page cache and check every form once.
for batch in dialogue_batch command_line_batch command_line_pairs_batch; do
    "$batch" || { echo "$batch failed" >&2; exit 1; }
    check_and_clear "$batch"
done

dialogue=() command_line=() pairs=()
for ((r = 1; r <= rounds; r++)); do
    dialogue+=("$(milliseconds dialogue_batch)")
    check_and_clear dialogue_batch
    command_line+=("$(milliseconds command_line_batch)")
    check_and_clear command_line_batch
    pairs+=("$(milliseconds command_line_pairs_batch)")
    check_and_clear command_line_pairs_batch
done

d=$(median "${dialogue[@]}")
c=$(median "${command_line[@]}")
p=$(median "${pairs[@]}")
echo "$tiles tiles of $size x $size elevations, xargs -P $cores, $rounds rounds"
echo "scripted dialogue (ms):         ${dialogue[*]}"
echo "command line through sh (ms):   ${command_line[*]}"
echo "command line, names paired (ms): ${pairs[*]}"
printf 'medians: dialogue %d ms, command line %d ms, paired %d ms\n' "$d" "$c" "$p"
printf 'command line / dialogue: %.2f; paired / dialogue: %.2f\n' \
    "$(echo "$c / $d" | bc -l)" "$(echo "$p / $d" | bc -l)"
