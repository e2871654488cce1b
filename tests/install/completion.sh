#!/bin/sh
# Usage: completion.sh FILE
# The bash completion file loads and completes quelltar's options, and file
# names by their extension: DEM files for the inputs, folders on the way,
# and the TGA output once a name is given.
set -u
file=$1
. "$(dirname "$0")/../support/missing_tool.sh"
command -v bash >/dev/null 2>&1 || missing_tool bash
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch -- a.dem b.HGT c.txt d.dem.gz old.tga old.PNG -x.dem t.inc s.json old.r16
mkdir sub

status=0
loaded=$(bash -c '. "$1" && complete -p quelltar' sh "$file" 2>&1)
[ "$loaded" = 'complete -F _quelltar quelltar' ] || { echo "loading it gave: $loaded"; status=1; }

# complete WORD... : what the completion offers for the last word, sorted,
# on one line.
complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quelltar
             printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' sh "$file" "$@"
}
expect() {
    expected=$1
    shift
    got=$(complete_words "$@")
    [ "$got" = "$expected" ] || { echo "for '$*': '$got', not '$expected'"; status=1; }
}
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar ''
expect '-x.dem a.dem b.HGT d.dem.gz old.PNG old.r16 old.tga sub ' quelltar -q a.dem ''
expect '--strict ' quelltar --st
expect '--quiet ' quelltar a.dem --q
expect '-- --cell --colour --colour-table --crop --fill --format --full --geo --help --hillshade --inc --jobs --json --project --quiet --resample --size --strict --tiles --version -f -g -h -j -q -s ' quelltar -
# After --format its values, and the value is no name.
expect 'pgm png ' quelltar --format p
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar --format png ''
# After -j a thread count, which is no name either.
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar -j 4 ''
# After --inc its include; the include is no name, so no output is offered
# until an input is given.
expect 'sub t.inc ' quelltar --full --inc ''
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar --inc t.inc ''
expect '-x.dem a.dem b.HGT d.dem.gz old.PNG old.r16 old.tga sub ' quelltar --inc t.inc a.dem ''
# The engines' options: their words, the sidecar, and values that are no names.
expect 'raw ' quelltar --format r
expect 'cubic ' quelltar --size 4097 --resample c
expect 's.json sub ' quelltar --json ''
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar --tiles 4x4 ''
# After --hillshade and --colour a picture, which is no name either.
expect 'old.PNG sub ' quelltar --hillshade ''
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar --colour c.png ''
# The value after the option's "=", which bash makes a word of its own.
expect 'pgm png ' quelltar --format = p
expect 'pgm png raw tga ' quelltar --format =
expect 'sub t.inc ' quelltar --inc = ''
expect '-x.dem a.dem b.HGT d.dem.gz sub ' quelltar --inc = t.inc ''
expect '-x.dem ' quelltar -- -
exit $status
