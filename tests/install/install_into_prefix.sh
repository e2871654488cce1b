#!/bin/sh
# Usage: install_into_prefix.sh CMAKE BUILD_DIR PROGRAM MANUAL GENERATOR SCENE
# The four paths are relative to the prefix.
set -u
cmake=$1 build=$2 program=$3 manual=$4 generator=$5 scene=$6
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || {
    echo "cmake --install into $prefix failed"; exit 1; }

status=0
for executable in "$program" "$generator"; do
    [ -f "$prefix/$executable" ] && [ -x "$prefix/$executable" ] && [ -s "$prefix/$executable" ] || {
        echo "no executable at $prefix/$executable"; status=1; }
done
for file in "$manual" "$scene"; do
    [ -f "$prefix/$file" ] && [ -s "$prefix/$file" ] || { echo "no file at $prefix/$file"; status=1; }
done
[ $status -eq 0 ] || { find "$prefix"; exit 1; }

# The installed copy runs on its own: a scripted run that ends at the menu
# shows the menu and ends with the console-input error.
out=$(printf 'k' | "$prefix/$program" 2>"$prefix/stderr")
code=$?
case $out in
    *"If you wish to stitch two files together, enter '2'"*) ;;
    *) echo "installed program did not show the menu"; status=1 ;;
esac
[ $code -eq 1 ] || { echo "installed program ended with $code, not 1, when input ended"; status=1; }
grep -qx 'quelltar: console input ended' "$prefix/stderr" || {
    echo "installed program's standard error:"; cat "$prefix/stderr"; status=1; }

# The manual page's example with the installed generator: its terrain
# converts without a warning into a 300 x 300 height field.
mkdir "$prefix/example" && cd "$prefix/example" || exit 1
"$prefix/$generator" example.dem || { echo "installed generator failed"; exit 1; }
"$prefix/$program" example.dem terrain.tga >/dev/null 2>"$prefix/stderr" || {
    echo "installed program failed on the example terrain"; cat "$prefix/stderr"; exit 1; }
[ -s "$prefix/stderr" ] && { echo "installed program warned:"; cat "$prefix/stderr"; status=1; }
size=$(od -An -tu1 -j12 -N4 terrain.tga | awk '{ print $1 + 256 * $2, $3 + 256 * $4 }')
[ "$size" = '300 300' ] || { echo "example height field is $size, not 300 300"; status=1; }
exit $status
