#!/bin/sh
# Usage: readme_batch.sh SOURCE_DIR BUILD_DIR
# Runs the README's batch, as written, on a folder of tiles of every kind
# it names (.dem, .DEM, .dem.gz, .hgt, .hgt.gz) beside a file of another
# kind: each tile gets its height field beside it, named without the
# tile's extensions, and nothing else is converted.
set -u
source_dir=$1 build_dir=$2
batch=$(awk '/<!-- batch -->/ { inside = 1; next }
             /<!-- end of batch -->/ { inside = 0 }
             inside && /^```/ { fenced = !fenced; next }
             inside && fenced' "$source_dir/README.md")
[ -n "$batch" ] || { echo "README.md has no batch between its markers"; exit 1; }

top=$(mktemp -d) || exit 1
trap 'rm -rf "$top"' EXIT
mkdir -p "$top/tiles/deeper" || exit 1
tiles=$top/tiles
"$build_dir/quelltar_example_dem" "$tiles/west.dem" >/dev/null || exit 1
cp "$tiles/west.dem" "$tiles/UPPER.DEM"
gzip -c "$tiles/west.dem" >"$tiles/deeper/packed.dem.gz"
# A flat SRTM tile of 1201 x 1201 elevations, plain and compressed.
head -c $((2 * 1201 * 1201)) /dev/zero >"$tiles/N45W123.hgt"
gzip -c "$tiles/N45W123.hgt" >"$tiles/S01E002.hgt.gz"
echo "not a tile" >"$tiles/notes.txt"

(cd "$top" && PATH="$build_dir:$PATH" sh -e -c "$batch") >"$top/out" 2>&1 || {
    cat "$top/out"; echo "the batch failed"; exit 1; }

status=0
for image in west UPPER deeper/packed N45W123 S01E002; do
    magic=$(od -An -tu1 -j2 -N1 "$tiles/$image.tga" 2>/dev/null | tr -d ' ')
    [ "$magic" = 2 ] || { echo "no height field tiles/$image.tga"; status=1; }
done
made=$(cd "$tiles" && find . -name '*.tga' | wc -l)
[ "$made" -eq 5 ] || { echo "the batch made $made height fields, not 5:"; (cd "$tiles" && find .); status=1; }
exit $status
