#!/bin/sh
# Usage: manual_page.sh PAGE PROGRAM
# man renders the generated page without a word on standard error, and the
# page describes every option that the program's --help lists.
set -u
page=$1 program=$2
. "$(dirname "$0")/../support/missing_tool.sh"
command -v man >/dev/null 2>&1 || missing_tool man-db
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

status=0
MANPAGER=cat MANWIDTH=80 man -l "$page" >"$work/page" 2>"$work/err" || {
    echo "man -l $page failed"; status=1; }
[ -s "$work/err" ] && { echo "man -l $page said:"; cat "$work/err"; status=1; }
grep -q '^OPTIONS' "$work/page" || { echo "the rendered page has no OPTIONS"; status=1; }
[ "$(grep -c 'QUELLTAR' "$work/page")" -ge 1 ] || { echo "the rendered page has no title"; status=1; }

"$program" --help >"$work/help" || { echo "$program --help failed"; exit 1; }
options=$(sed -n 's/^ *\(-[a-z], \)\{0,1\}\(--[a-z-]*\) .*/\2/p' "$work/help")
[ -n "$options" ] || { echo "--help lists no options"; exit 1; }
options_section=$(sed -n '/^OPTIONS/,/^[A-Z]/p' "$work/page")
for option in $options; do
    printf '%s\n' "$options_section" | grep -q -- "$option" || {
        echo "the page's OPTIONS do not describe $option"; status=1; }
done
exit $status
