#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the Debian package dravelin_VERSION-REVISION_ARCH.deb in OUT_DIR
# (default BUILD_DIR) from a staged installation of the built jukebox
# (prefix /usr), and prints its path:
#   - the documents follow Debian's rules: /usr/share/doc/dravelin/copyright
#     (the licence notice and the credits), changelog.Debian.gz, the README
#     and CREDITS compressed, no second copy of the GPL;
#   - the run-time dependencies are the shared libraries' packages as
#     dpkg-shlibdeps finds them, FluidSynth's (loaded at run time, so added
#     here from its package's shlibs entry), a General MIDI soundfont that
#     provides /usr/share/sounds/sf2/default-GM.sf2 and xdg-utils for
#     xdg-open; it
#     recommends what SDL draws the starter's message boxes with (the X core
#     fonts, on which Debian allows no Depends, or zenity);
#   - the files belong to root, whoever builds.
#
#   sh tools/make_deb.sh BUILD_DIR [OUT_DIR]
set -eu

fail() { echo "make_deb: $*" >&2; exit 1; }

[ $# -ge 1 ] && [ $# -le 2 ] || fail "usage: sh tools/make_deb.sh BUILD_DIR [OUT_DIR]"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
OUT=$(cd "${2:-$1}" 2>/dev/null && pwd) || fail "no folder $2"
SRC=$(cd "$(dirname "$0")/.." && pwd)
DATA=$SRC/data/debian
for tool in dpkg-deb dpkg-shlibdeps gzip strip; do
    command -v "$tool" >/dev/null || fail "$tool is missing (package dpkg-dev)"
done

cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
VERSION=$(cache CMAKE_PROJECT_VERSION)
[ -n "$VERSION" ] || fail "$BUILD is not a configured build folder"
REVISION=1
ARCH=$(dpkg --print-architecture)
MAINTAINER="$(cache DRAVELIN_AUTHOR_NAME) <$(cache DRAVELIN_AUTHOR_CONTACT)>"
HOMEPAGE=$(cache DRAVELIN_AUTHOR_WEB)
NAME=dravelin_${VERSION}-${REVISION}_$ARCH

WORK=$OUT/deb
ROOT=$WORK/root
rm -rf "$WORK"
mkdir -p "$ROOT"
umask 022

# ---- the staged installation. The program file is installed stripped
# already, its internal files after its end, and must not be stripped again;
# the starter is stripped here as dh_strip would.
DESTDIR=$ROOT cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" ||
    fail "cmake --install failed; see $WORK/install.log"
[ -x "$ROOT/usr/libexec/dravelin/dravelin" ] || fail "the program file was not installed (is $BUILD built?)"
strip --strip-all --remove-section=.comment --remove-section=.note "$ROOT/usr/bin/dravelin"

DOC=$ROOT/usr/share/doc/dravelin
rm -f "$DOC/LICENSE"
{ sed "s/@VERSION@/$VERSION/" "$DATA/copyright.in"; cat "$SRC/CREDITS"; } >"$DOC/copyright"
gzip -9n <"$DATA/changelog" >"$DOC/changelog.Debian.gz"
gzip -9nf "$DOC/README.md" "$DOC/CREDITS"
install -D -m 644 "$DATA/dravelin.lintian-overrides" "$ROOT/usr/share/lintian/overrides/dravelin"
find "$ROOT" -type d -exec chmod 755 {} +

# ---- the control data
mkdir -p "$WORK/shlibs/debian" "$ROOT/DEBIAN"
printf 'Source: dravelin\n\nPackage: dravelin\nArchitecture: any\n' >"$WORK/shlibs/debian/control"
SHLIBS=$(cd "$WORK/shlibs" &&
    dpkg-shlibdeps -O "$ROOT/usr/bin/dravelin" "$ROOT/usr/libexec/dravelin/dravelin" 2>"$WORK/shlibdeps.log" |
    sed -n 's/^shlibs:Depends=//p') || true
[ -n "$SHLIBS" ] || fail "dpkg-shlibdeps found no dependencies: $(cat "$WORK/shlibdeps.log")"
# FluidSynth is loaded at run time, by the file name the build found it in
# (libfluidsynth.so.3), so dpkg-shlibdeps does not see it: the dependency is
# the one its package's shlibs entry gives, as dpkg-shlibdeps would.
FLUID=$(cache DRAVELIN_FLUIDSYNTH_SONAME)
[ -n "$FLUID" ] || fail "$BUILD names no FluidSynth library"
FLUID_DEP=$(cat /var/lib/dpkg/info/*.shlibs 2>/dev/null |
    awk -v lib="${FLUID%.so.*}" -v ver="${FLUID##*.so.}" \
        '$1 == lib && $2 == ver { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }')
[ -n "$FLUID_DEP" ] || fail "no installed package's shlibs entry names $FLUID"
SHLIBS="$SHLIBS, $FLUID_DEP"
SIZE=$(du -sk --apparent-size "$ROOT/usr" | cut -f1)
sed -e "s/@VERSION@/$VERSION/" -e "s/@REVISION@/$REVISION/" -e "s/@ARCH@/$ARCH/" \
    -e "s|@MAINTAINER@|$MAINTAINER|" -e "s|@HOMEPAGE@|$HOMEPAGE|" -e "s/@SIZE@/$SIZE/" \
    -e "s/@SHLIBS@/$SHLIBS/" "$DATA/control.in" >"$ROOT/DEBIAN/control"
(cd "$ROOT" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$ROOT/DEBIAN/md5sums"
chmod 644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$ROOT" "$OUT/$NAME.deb" >/dev/null
echo "$OUT/$NAME.deb"
