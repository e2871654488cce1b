#!/bin/sh
# Usage: example_generator.sh GENERATOR
# The example generator's command line: its usage, and refusals that write
# nothing.
set -u
generator=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() { echo "$1"; status=1; }

out=$("$generator" --help 2>&1) || fail "--help ended with $?, not 0"
case $out in
    "usage: quelltar_example_dem OUTPUT.dem [west|east]"*) ;;
    *) fail "--help printed: $out" ;;
esac

for arguments in "--force" "-x out.dem" "" "a.dem west extra" "a.dem north"; do
    # shellcheck disable=SC2086  # the arguments are split on purpose
    "$generator" $arguments >/dev/null 2>"$work/err"
    code=$?
    [ $code -eq 2 ] || fail "'$arguments' ended with $code, not 2"
    grep -q '^usage: ' "$work/err" || fail "'$arguments' gave no usage: $(cat "$work/err")"
done
[ -z "$(ls -A "$work" | grep -v '^err$')" ] || fail "a refused call wrote: $(ls -A "$work")"

"$generator" /dev/full 2>"$work/err"
code=$?
[ $code -eq 1 ] || fail "a write to /dev/full ended with $code, not 1"
grep -qx 'quelltar_example_dem: cannot write /dev/full: No space left on device' "$work/err" ||
    fail "a write to /dev/full said: $(cat "$work/err")"
exit $status
