#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian source and binary packages with dpkg-buildpackage, in a
# clean copy of the source tree, and prints the path of the binary package,
# OUT_DIR/dravelin_VERSION_ARCH.deb:
#   - the control data, copyright and changelog are first made again from
#     data/identity (tools/debian_files.sh), in the tree itself;
#   - the copy holds the tree's files as git sees them (tracked files and
#     new ones it does not ignore), or everything but the build folders
#     where there is no git; it is made in OUT_DIR/deb/dravelin-VERSION,
#     and dpkg-buildpackage leaves the .dsc, the source tarball, the
#     .changes and .buildinfo and the debugging symbols' package beside it;
#   - JOBS (default: the number of processors) builds in parallel.
#
#   sh tools/make_deb.sh OUT_DIR
set -eu

fail() { echo "make_deb: $*" >&2; exit 1; }

[ $# = 1 ] || fail "usage: sh tools/make_deb.sh OUT_DIR"
mkdir -p "$1" || fail "cannot make the folder $1"
OUT=$(cd "$1" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
for tool in dpkg-buildpackage dpkg-parsechangelog dh; do
    command -v "$tool" >/dev/null || fail "$tool is missing (packages dpkg-dev and debhelper)"
done

sh "$SRC/tools/debian_files.sh"
VERSION=$(dpkg-parsechangelog -l "$SRC/debian/changelog" -S Version)
ARCH=$(dpkg --print-architecture)
WORK=$OUT/deb
COPY=$WORK/dravelin-$VERSION
rm -rf "$WORK"
mkdir -p "$COPY"

# ---- the clean copy
if git -C "$SRC" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf -) | tar -xf - -C "$COPY"
else
    (cd "$SRC" && tar --exclude='./build*' --exclude='./debian/build' --exclude='./debian/dravelin' -cf - .) |
        tar -xf - -C "$COPY"
fi
[ -x "$COPY/debian/rules" ] || fail "the copy of the source in $COPY has no debian/rules"

# ---- the build
(cd "$COPY" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc >"$WORK/build.log" 2>&1) ||
    fail "dpkg-buildpackage failed; the end of $WORK/build.log:
$(tail -n 25 "$WORK/build.log")"
DEB=$WORK/dravelin_${VERSION}_$ARCH.deb
[ -f "$DEB" ] || fail "dpkg-buildpackage made no $DEB"
cp "$DEB" "$OUT/"
echo "$OUT/$(basename "$DEB")"
