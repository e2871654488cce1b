#!/bin/sh
# Usage: example_generator.sh GENERATOR VERSION
# The example generator's command line: its help and version, also into a
# full disk and a closed pipe, options anywhere, and refusals that write
# nothing.
set -u
generator=$1 version=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

status=0
fail() { echo "$1"; status=1; }

out=$("$generator" --help 2>&1) || fail "--help ended with $?, not 0"
case $out in
    "usage: quelltar_example_dem [OPTION]... OUTPUT.dem [TILE]"*"See quelltar_example_dem(1).") ;;
    *) fail "--help printed: $out" ;;
esac
out=$("$generator" --vers 2>&1) || fail "--vers ended with $?, not 0"
[ "$out" = "quelltar_example_dem $version" ] || fail "--vers printed: $out"

# Into a full disk and into a pipe whose reader has gone before the write:
# the error said once, status 1, no death by SIGPIPE.
for option in --help --version; do
    "$generator" $option >/dev/full 2>"$work/err"
    code=$?
    [ $code -eq 1 ] || fail "$option into /dev/full ended with $code, not 1"
    grep -qx 'quelltar_example_dem: cannot write standard output: No space left on device' \
        "$work/err" || fail "$option into /dev/full said: $(cat "$work/err")"
    python3 - "$generator" $option <<'PYTHON' >"$work/err" 2>&1 ||
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
run = subprocess.run(sys.argv[1:], stdout=writer, stderr=subprocess.PIPE)
if run.returncode != 1 or run.stderr != b"quelltar_example_dem: cannot write standard output: Broken pipe\n":
    sys.exit("status %d, standard error %r" % (run.returncode, run.stderr))
PYTHON
        fail "$option into a closed pipe: $(cat "$work/err")"
done

# Options anywhere, whatever POSIXLY_CORRECT says; "--" then a name that
# begins with '-'.
out=$(POSIXLY_CORRECT=1 "$generator" a.dem east --help) && [ -n "$out" ] && [ ! -e a.dem ] ||
    fail "--help after the names did not answer alone"
"$generator" -- -west.dem west && [ -s ./-west.dem ] || fail "'-- -west.dem west' wrote no file"
rm -f ./-west.dem

for arguments in "--force" "-x out.dem" "out.dem -x" "--help=yes" "" "a.dem west extra" "a.dem north"; do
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
