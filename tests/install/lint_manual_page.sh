#!/bin/sh
# Usage: lint_manual_page.sh PAGE
# Fails on any warning of groff or of mandoc, whose style checks are the
# stricter (text lines over 80 bytes among them).
set -u
page=$1
. "$(dirname "$0")/../support/missing_tool.sh"
command -v groff >/dev/null 2>&1 || missing_tool groff
command -v mandoc >/dev/null 2>&1 || missing_tool mandoc

status=0
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || { echo "groff:"; echo "$warnings"; status=1; }

warnings=$(mandoc -T lint "$page" 2>&1)
[ -z "$warnings" ] || { echo "mandoc:"; echo "$warnings"; status=1; }
exit $status
