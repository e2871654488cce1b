#!/bin/sh
# Usage: install_into_prefix.sh CMAKE BUILD_DIR PROGRAM MANUAL GENERATOR SCENE
#                               GENERATOR_MANUAL COMPLETION
# The paths after BUILD_DIR are relative to the prefix.
set -u
cmake=$1 build=$2 program=$3 manual=$4 generator=$5 scene=$6 generator_manual=$7 completion=$8
. "$(dirname "$0")/../support/missing_tool.sh"
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || {
    echo "cmake --install into $prefix failed"; exit 1; }

status=0
for executable in "$program" "$generator"; do
    [ -f "$prefix/$executable" ] && [ -x "$prefix/$executable" ] && [ -s "$prefix/$executable" ] || {
        echo "no executable at $prefix/$executable"; status=1; }
done
for file in "$manual" "$scene" "$generator_manual" "$completion"; do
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

# The manual pages name the installed files where this installation put
# them, and leave no placeholder of their template.
for page in "$manual" "$generator_manual"; do
    grep -qF "$prefix/$scene" "$prefix/$page" || {
        echo "$page does not name the installed scene $prefix/$scene"; status=1; }
    grep -n '@[A-Z_]*@' "$prefix/$page" && { echo "$page keeps placeholders"; status=1; }
done
grep -qF "$prefix/$completion" "$prefix/$manual" || {
    echo "$manual does not name the installed completion file"; status=1; }
loaded=$(bash -c '. "$1" && complete -p quelltar' sh "$prefix/$completion" 2>&1)
[ "$loaded" = 'complete -F _quelltar quelltar' ] || {
    echo "the installed completion file gave: $loaded"; status=1; }
# bash-completion's own loader finds it there, as a new shell would (for a
# home prefix, ~/.local/share is among the folders it reads).
loader=/usr/share/bash-completion/bash_completion
[ -f "$loader" ] || missing_tool bash-completion
loaded=$(XDG_DATA_DIRS="$prefix/${completion%/bash-completion/completions/*}" \
    bash -c '. "$1" && __load_completion quelltar && complete -p quelltar' sh "$loader" 2>&1)
[ "$loaded" = 'complete -F _quelltar quelltar' ] || {
    echo "bash-completion's loader, given $prefix, gave: $loaded"; status=1; }

# The manual page's example, as the installed page writes it (at a small
# picture size), with the installed program, generator and scene: its
# terrain converts without a warning into a 300 x 300 height field that
# POV-Ray renders.
example=$(awk '/^\.\\" example road/ { inside = 1; next }
               /^\.\\" end of example road/ { inside = 0 }
               inside && /^\.nf/ { fenced = 1; next }
               inside && /^\.fi/ { fenced = 0 }
               inside && fenced' "$prefix/$manual" |
          sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/\\(aq/'"'"'/g' -e 's/+W[0-9]* +H[0-9]*/+W64 +H48/')
case $example in
    *"povray +I$prefix/$scene"*) ;;
    *) echo "the page's example does not render the installed scene:"; echo "$example"; exit 1 ;;
esac
[ $status -eq 0 ] || exit 1
command -v povray >/dev/null 2>&1 || missing_tool POV-Ray
mkdir "$prefix/example" && cd "$prefix/example" || exit 1
PATH="$prefix/$(dirname "$program"):$PATH" sh -e -c "$example" >/dev/null 2>"$prefix/stderr" || {
    echo "the manual page's example failed:"; echo "$example"; cat "$prefix/stderr"; exit 1; }
if grep '^quelltar' "$prefix/stderr"; then
    echo "installed program warned"; status=1
fi
size=$(od -An -tu1 -j12 -N4 terrain.tga | awk '{ print $1 + 256 * $2, $3 + 256 * $4 }')
[ "$size" = '300 300' ] || { echo "example height field is $size, not 300 300"; status=1; }
magic=$(od -An -c -N4 terrain.png 2>/dev/null | tr -d ' ')
[ "$magic" = '211PNG' ] || { echo "POV-Ray rendered no terrain.png"; status=1; }
exit $status
