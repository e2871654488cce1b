#!/bin/sh
# Usage: run_readme_road.sh SOURCE_DIR BUILD_DIR
# Runs the commands of the README's example road, exactly as written but at
# a small picture size, in a scratch copy of the tree's layout: "build" and
# "examples" next to the folder the commands make.
set -u
source_dir=$1 build_dir=$2
. "$(dirname "$0")/../support/missing_tool.sh"
command -v povray >/dev/null 2>&1 || missing_tool POV-Ray

road=$(awk '/<!-- example road -->/ { inside = 1; next }
            /<!-- end of example road -->/ { inside = 0 }
            inside && /^```/ { fenced = !fenced; next }
            inside && fenced' "$source_dir/README.md" |
       sed 's/+W[0-9]* +H[0-9]*/+W64 +H48/')
[ -n "$road" ] || { echo "README.md has no example road between its markers"; exit 1; }

top=$(mktemp -d) || exit 1
trap 'rm -rf "$top"' EXIT
ln -s "$build_dir" "$top/build"
ln -s "$source_dir/examples" "$top/examples"

printf '%s\n' "$road"
(cd "$top" && sh -e -c "$road") 2>"$top/stderr" || {
    cat "$top/stderr"; echo "the example road failed"; exit 1; }

status=0
# The generator writes the standard fixed layout, so quelltar reads it
# without a single warning.
if grep '^quelltar: ' "$top/stderr"; then
    echo "quelltar warned about the example DEM files"; status=1
fi
for picture in terrain.png stitched-pair.png; do
    magic=$(od -An -c -N4 "$top/try/$picture" 2>/dev/null | tr -d ' ')
    [ "$magic" = '211PNG' ] || { echo "no PNG picture at try/$picture"; status=1; }
done
# The last height field is the pair placed by its coordinates: two tiles of
# 300 profiles of 300 elevations that share their edge profile.
size=$(od -An -tu1 -j12 -N4 "$top/try/terrain.tga" | awk '{ print $1 + 256 * $2, $3 + 256 * $4 }')
[ "$size" = '599 300' ] || { echo "placed pair's height field is $size, not 599 300"; status=1; }
exit $status
