#!/usr/bin/env bash
# Usage: tests/install/fresh_debian.sh [CORES]
# The README on a bare Debian 12, as a newcomer meets it: makes a minbase
# root with debootstrap, copies this tree into it and runs the README's two
# commands there as written, as root; then, on a bare root of its own, as a
# normal user after the README's setup line for a user without sudo (su -c,
# root's password typed on a terminal). Both run with CI=true, so a test
# whose tool the setup did not install fails instead of skipping. Then the
# Package line (as root, so without sudo) makes the Debian package where
# root built, apt installs it, and quelltar --version, man -w quelltar and
# the completion work from it.
#
# CORES (default: all) bounds the processors the roots' commands see, so
# that their -j$(nproc) takes that many. Needs root, debootstrap and the
# Debian mirror (QUELLTAR_DEBIAN_MIRROR, default deb.debian.org); exits 77
# and says why where it cannot run, 1 when a step fails, 0 when all passed.
set -euo pipefail

cannot() { echo "fresh Debian check: cannot run here: $*" >&2; exit 77; }
# failed WHAT: says so and keeps the logs of the steps for a look.
failed() {
    echo "fresh Debian check: FAILED: $*" >&2
    if [[ -n ${work:-} ]] && compgen -G "$work/*.log" >/dev/null; then
        local kept=/var/tmp/quelltar-fresh-debian-logs
        rm -rf "$kept" && mkdir -p "$kept" && cp "$work"/*.log "$kept/" &&
            echo "fresh Debian check: the steps' logs are kept in $kept" >&2
    fi
    exit 1
}

if [[ -z ${QUELLTAR_FRESH_DEBIAN_NAMESPACE:-} ]]; then
    [[ $(id -u) -eq 0 ]] || cannot "it needs root (debootstrap, chroot, mounts)"
    command -v debootstrap >/dev/null || cannot "debootstrap is not installed"
    # Mount and process namespaces of its own: every mount and process of
    # the roots ends with the check, however it ends.
    QUELLTAR_FRESH_DEBIAN_NAMESPACE=1 exec unshare --mount --propagation private --pid --fork \
        --mount-proc "$0" "$@"
fi

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mirror=${QUELLTAR_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cores=${1:-$(nproc)}
[[ $cores =~ ^[1-9][0-9]*$ ]] || failed "CORES must be a count of processors, not '$cores'"
user=newcomer
work=$(mktemp -d /var/tmp/quelltar-fresh-debian.XXXXXX)
roots=()
unmount_roots() {
    local made
    for made in "${roots[@]}"; do
        umount "$made/dev/shm" "$made/dev/ptmx" "$made/dev/pts" "$made/proc" 2>/dev/null || :
    done
}
trap 'unmount_roots; rm -rf --one-file-system "$work"' EXIT

started=$SECONDS
step() { echo "fresh Debian check: $* (at $((SECONDS - started)) s)"; }

# readme_line LABEL: the command of the README's line "LABEL: `...`".
readme_line() {
    local line
    line=$(sed -n "s/^$1: \`\(.*\)\`\$/\1/p" "$source_dir/README.md")
    [[ -n $line ]] || failed "README.md has no '$1:' line"
    printf '%s\n' "$line"
}
test_command=$(readme_line 'Build and test')
run_command=$(readme_line 'Build and run')
package_command=$(readme_line 'Package')
setup_line=$(grep -o "su -c 'tools/setup --test'" "$source_dir/README.md" | head -1) ||
    failed "README.md gives no su -c setup line"

# The project's files as a clone has them, taken once at the start;
# copy_tree FOLDER puts them into FOLDER of the current root.
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null -T - -cf "$work/tree.tar"
else
    tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./try -cf "$work/tree.tar" .
fi
copy_tree() {
    mkdir -p "$root/$1"
    tar -C "$root/$1" -xf "$work/tree.tar"
}

base=$work/base
step "debootstrap --variant=minbase bookworm from $mirror"
if ! debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -5 "$work/debootstrap.log" >&2
    grep -qE 'Failed getting release file|Couldn.t download|Temporary failure resolving' \
        "$work/debootstrap.log" && cannot "the Debian mirror $mirror cannot be reached"
    failed "debootstrap"
fi
printf '%s\n' "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main" >"$base/etc/apt/sources.list"
cp /etc/resolv.conf "$base/etc/resolv.conf"

# use_root NAME: a copy of the bare root, with processes, terminals and
# shared memory of its own, becomes the current root.
use_root() {
    root=$work/$1
    cp -a "$base" "$root"
    roots+=("$root")
    mount -t proc proc "$root/proc"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs tmpfs "$root/dev/shm"
}
# in_root COMMAND...: runs COMMAND in the current root with a login's
# plain environment, on the first CORES processors.
in_root() {
    taskset -c "0-$((cores - 1))" chroot "$root" /usr/bin/env -i \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM=dumb CI=true "$@"
}
# readme_commands WHO HOME: the README's test command, then its run
# command, in HOME/quelltar, each bounded in time; the logs kept per WHO.
readme_commands() {
    local who=$1 home=$2 label command log
    for label in test run; do
        [[ $label == test ]] && command=$test_command || command=$run_command
        log=$work/$who-$label.log
        step "as $who: $command"
        if ! in_root runuser -u "$who" -- env HOME="$home" timeout 2400 \
                bash -c "cd ~/quelltar && $command" >"$log" 2>&1; then
            tail -40 "$log" >&2
            failed "the README's $label command as $who"
        fi
    done
    grep -E '^[0-9]+% tests passed' "$work/$who-test.log" || failed "ctest ran no tests as $who"
    [[ -s $root/$home/quelltar/try/terrain.tga ]] || failed "no try/terrain.tga as $who"
    local skipped
    skipped=$(grep -c '\*\*\*Skipped' "$work/$who-test.log" || :)
    echo "fresh Debian check: as $who, $skipped tests skipped, by their suites:"
    grep '\*\*\*Skipped' "$work/$who-test.log" | sed 's/^.*#[0-9]*: //; s/[./].*$//' | sort | uniq -c || :
}

# As root, on a bare root.
use_root as-root
copy_tree root/quelltar
readme_commands root /root

# As a user without sudo, on a bare root of its own, so that the setup line
# given root's password is what installs everything the tests need.
use_root as-user
password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
in_root useradd -m -s /bin/bash "$user"
printf 'root:%s\n' "$password" | in_root chpasswd
copy_tree "home/$user/quelltar"
in_root chown -R "$user:$user" "/home/$user/quelltar"
step "as $user: $setup_line, root's password typed at its prompt"
(sleep 3; printf '%s\n' "$password") |
    in_root runuser -u "$user" -- env HOME="/home/$user" timeout 1200 \
        script -qec "cd ~/quelltar && $setup_line" /dev/null >"$work/su-setup.log" 2>&1 ||
    { cat "$work/su-setup.log" >&2; failed "the setup line through su"; }
grep -q 'tools/setup: installing' "$work/su-setup.log" ||
    { cat "$work/su-setup.log" >&2; failed "the setup line through su installed nothing"; }
readme_commands "$user" "/home/$user"

# The package, made and installed by root where root built.
root=$work/as-root
package_as_root=${package_command//sudo /}
step "as root: $package_as_root"
in_root env HOME=/root bash -c "cd ~/quelltar && $package_as_root" </dev/null >"$work/package.log" 2>&1 ||
    { tail -30 "$work/package.log" >&2; failed "making or installing the package"; }
shown=$(in_root quelltar --version)
[[ $shown == "quelltar "* ]] || failed "the installed quelltar --version says '$shown'"
page=$(in_root man -w quelltar)
[[ $page == /usr/share/man/man1/quelltar.1.gz ]] || failed "man -w quelltar gives '$page'"
loaded=$(in_root bash -c \
    '. /usr/share/bash-completion/bash_completion && __load_completion quelltar && complete -p quelltar')
[[ $loaded == 'complete -F _quelltar quelltar' ]] || failed "the completion gave '$loaded'"
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' quelltar
echo "fresh Debian check: $shown; man -w: $page; completion: $loaded"
step "all passed"
