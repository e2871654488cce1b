#!/bin/sh
# Usage: install_into_prefix.sh CMAKE BUILD_DIR PROGRAM_PATH MANUAL_PATH
# The two paths are relative to the prefix.
set -u
cmake=$1 build=$2 program=$3 manual=$4
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || {
    echo "cmake --install into $prefix failed"; exit 1; }

status=0
[ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] && [ -s "$prefix/$program" ] || {
    echo "no executable program at $prefix/$program"; status=1; }
[ -f "$prefix/$manual" ] && [ -s "$prefix/$manual" ] || {
    echo "no manual page at $prefix/$manual"; status=1; }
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
exit $status
