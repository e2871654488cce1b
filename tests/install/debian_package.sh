#!/bin/sh
# Usage: debian_package.sh CPACK BUILD_DIR VERSION [GDAL_MODULE]
# The Debian package that `cmake --build build --target package` makes:
# every file where Debian keeps it, the manual pages and the changelog
# compressed, the pages naming the packaged scene, Depends computed from
# the libraries the packaged programs link, bash-completion recommended,
# the packaged program running, and no error from lintian. GDAL_MODULE,
# the GDAL module's path under the prefix where this build makes one, must
# be packaged too.
set -u
cpack=$1 build=$2 version=$3 gdal_module=${4:-}
. "$(dirname "$0")/../support/missing_tool.sh"
command -v dpkg-shlibdeps >/dev/null 2>&1 || missing_tool dpkg-dev
command -v lintian >/dev/null 2>&1 || missing_tool lintian
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/log" 2>&1 || {
    echo "cpack failed:"; cat "$work/log"; exit 1; }
deb=$work/quelltar_${version}_amd64.deb
[ -f "$deb" ] || { echo "no $deb:"; ls "$work"; exit 1; }

status=0
dpkg-deb -x "$deb" "$work/root"
for file in bin/quelltar bin/quelltar_example_dem \
            share/man/man1/quelltar.1.gz share/man/man1/quelltar_example_dem.1.gz \
            share/bash-completion/completions/quelltar \
            share/doc/quelltar/examples/terrain.pov share/doc/quelltar/README.md \
            share/doc/quelltar/copyright share/doc/quelltar/changelog.gz $gdal_module; do
    [ -s "$work/root/usr/$file" ] || { echo "the package holds no /usr/$file"; status=1; }
done
for page in quelltar quelltar_example_dem; do
    compressed=$work/root/usr/share/man/man1/$page.1.gz
    [ -f "$compressed" ] || continue
    gzip -dc "$compressed" >"$work/$page.1" || { echo "$page.1.gz is no gzip stream"; status=1; }
    grep -qF /usr/share/doc/quelltar/examples/terrain.pov "$work/$page.1" || {
        echo "$page.1 does not name the packaged scene"; status=1; }
done
uncompressed=$(find "$work/root/usr/share/man" -type f ! -name '*.gz')
[ -z "$uncompressed" ] || { echo "uncompressed manual pages: $uncompressed"; status=1; }

field() { dpkg-deb --field "$deb" "$1"; }
# Each library's package by the name of its ABI (libpng16-16t64 from
# Debian 13 on, libgdal32 or a later number).
libraries="libc6 libpng16-16(t64)? zlib1g"
[ -z "$gdal_module" ] || libraries="$libraries libgdal[0-9]+"
for library in $libraries; do
    printf ', %s,' "$(field Depends)" | grep -qE ", $library[ ,]" || {
        echo "Depends lacks $library: $(field Depends)"; status=1; }
done
[ "$(field Recommends)" = bash-completion ] || {
    echo "Recommends is '$(field Recommends)', not bash-completion"; status=1; }
[ "$(field Version)" = "$version" ] || { echo "Version is '$(field Version)'"; status=1; }

shown=$("$work/root/usr/bin/quelltar" --version)
[ "$shown" = "quelltar $version" ] || { echo "the packaged program says '$shown'"; status=1; }

lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || {
    echo "lintian:"; cat "$work/lintian"; status=1; }
exit $status
