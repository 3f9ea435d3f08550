#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the Debian package's control data, copyright and changelog
# (debian/control, debian/copyright, debian/changelog) from their templates
# in data/debian/ and the jukebox's identity in data/identity: the
# maintainer is the author's name and contact address, the home page the
# author's web address. dpkg reads these three files before any build step
# runs, so they are kept in the tree, made from the one place.
#
#   sh tools/debian_files.sh           write them
#   sh tools/debian_files.sh --check   only say whether they are up to date
#                                      (exit 1 when they are not)
set -eu

fail() { echo "debian_files: $*" >&2; exit 1; }

SRC=$(cd "$(dirname "$0")/.." && pwd)
MODE=write
case "${1:-}" in
    "") ;;
    --check) MODE=check ;;
    *) fail "usage: sh tools/debian_files.sh [--check]" ;;
esac

identity() {
    value=$(sed -n "s/^$1=//p" "$SRC/data/identity")
    [ -n "$value" ] || fail "data/identity gives no $1"
    printf '%s' "$value"
}
MAINTAINER="$(identity AUTHOR_NAME) <$(identity AUTHOR_CONTACT)>"
HOMEPAGE=$(identity AUTHOR_WEB)
# the values are text for sed's replacement: its specials are escaped
escape() { printf '%s' "$1" | sed 's/[\\&|]/\\&/g'; }

stale=
for name in control copyright changelog; do
    made=$(sed -e "s|@MAINTAINER@|$(escape "$MAINTAINER")|g" -e "s|@HOMEPAGE@|$(escape "$HOMEPAGE")|g" \
        "$SRC/data/debian/$name.in") || fail "cannot read data/debian/$name.in"
    # a file that is up to date is left alone
    [ "$made" = "$(cat "$SRC/debian/$name" 2>/dev/null)" ] && continue
    if [ "$MODE" = check ]; then
        stale="$stale debian/$name"
    else
        tmp=$(mktemp "$SRC/debian/.$name.XXXXXX") && printf '%s\n' "$made" >"$tmp" && chmod 644 "$tmp" &&
            mv "$tmp" "$SRC/debian/$name" || { rm -f "$tmp"; fail "cannot write debian/$name"; }
    fi
done
[ -z "$stale" ] ||
    fail "$stale no longer agree with data/identity and data/debian/; run: sh tools/debian_files.sh"
