#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian source package, built twice by dpkg-buildpackage (tools/make_deb.sh)
# from two copies of the tree in two folders at once: the two builds must
# give byte-identical packages (binary, debugging symbols, source). Then
# lintian --pedantic must report nothing, hardening-check must pass on every
# program in the package, and the package's metadata must agree with
# data/identity. The package is left in BUILD_DIR/package/ for the tests
# that install it (deb.sh, own_jukebox.sh).
#
#   bash package.sh BUILD_DIR SOURCE_DIR
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
note() { echo "--- $*"; }

[ $# -ge 2 ] || fail "usage: bash package.sh BUILD_DIR SOURCE_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
SRC=$(cd "$2" 2>/dev/null && pwd) || fail "no source folder $2"
if [ -n "$(sed -n 's/^DRAVELIN_SANITIZE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)" ]; then
    skip "the Debian package is built from the plain sources, not in a sanitized run"
fi
for tool in dpkg-buildpackage dh lintian hardening-check dpkg-deb desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make test installs the test packages)"
done
ARCH=$(dpkg --print-architecture)
OUT=$BUILD/package
WORK=$BUILD/package-work
rm -rf "$OUT" "$WORK"
mkdir -p "$OUT" "$WORK"
JOBS_EACH=${JOBS_EACH:-3}

# ---- two builds, in two folders, at the same time
for side in one two-elsewhere; do
    (JOBS=$JOBS_EACH sh "$SRC/tools/make_deb.sh" "$WORK/$side" >"$WORK/$side.out" 2>&1; echo $? >"$WORK/$side.rc") &
done
wait
for side in one two-elsewhere; do
    [ "$(cat "$WORK/$side.rc")" = 0 ] || fail "dpkg-buildpackage failed in $WORK/$side: $(cat "$WORK/$side.out")"
done
A=$WORK/one/deb
B=$WORK/two-elsewhere/deb
grep -q "dpkg-buildpackage: info: full upload; Debian-native package" "$A/build.log" ||
    fail "dpkg-buildpackage did not make a full upload: $(tail -n 5 "$A/build.log")"
made=$(cd "$A" && ls dravelin_* dravelin-dbgsym_* | LC_ALL=C sort | tr '\n' ' ')
[ "$made" = "dravelin-dbgsym_3.0_${ARCH}.deb dravelin_3.0.dsc dravelin_3.0.tar.xz dravelin_3.0_${ARCH}.buildinfo dravelin_3.0_${ARCH}.changes dravelin_3.0_${ARCH}.deb " ] ||
    fail "dpkg-buildpackage made $made"
note "dpkg-buildpackage -us -uc made $made"
for f in dravelin_3.0_$ARCH.deb dravelin-dbgsym_3.0_$ARCH.deb dravelin_3.0.dsc dravelin_3.0.tar.xz; do
    cmp "$A/$f" "$B/$f" || fail "$f differs between the builds in $A and $B"
done
grep -q -- "-ffile-prefix-map=$WORK/one/deb/dravelin-3.0=." "$A/build.log" ||
    fail "the compiler was not given -ffile-prefix-map for the source folder"
note "the two builds, in $(basename "$WORK")/one and $(basename "$WORK")/two-elsewhere, gave byte-identical packages"

# ---- the compiler's hardening, as dpkg-buildflags gives it
line=$(grep -m 1 -E '(c\+\+|g\+\+) .*src/core/main\.cpp' "$A/build.log")
for flag in -fstack-protector-strong -Werror=format-security -D_FORTIFY_SOURCE=2 -fstack-clash-protection -O2; do
    case " $line " in *" $flag "*) ;; *) fail "the program is compiled without $flag: $line" ;; esac
done

# ---- lintian, pedantic and with informational tags, on the whole upload
lintian --pedantic --display-info --display-experimental --fail-on error,warning,info,pedantic \
    "$A/dravelin_3.0_$ARCH.changes" >"$WORK/lintian.txt" 2>&1
rc=$?
tags=$(grep -v 'root privileges' "$WORK/lintian.txt")
[ "$rc" = 0 ] && [ -z "$tags" ] || fail "lintian --pedantic reports (exit $rc): $tags"
note "lintian --pedantic -I -E: no tags on the source, binary and debugging symbols packages"

# ---- the installed programs, hardened
ROOT=$WORK/root
dpkg-deb -x "$A/dravelin_3.0_$ARCH.deb" "$ROOT"
programs="usr/bin/dravelin usr/libexec/dravelin/dravelin usr/libexec/dravelin/tools/dravelin-bare
          usr/libexec/dravelin/tools/dravelin-pack usr/libexec/dravelin/tools/dravelin-list
          usr/libexec/dravelin/tools/pkzip"
# Control-flow protection is not asked: Debian 12's C start files carry no
# IBT or shadow stack marks, so no program linked on it has them.
(cd "$ROOT" && hardening-check --nocfprotection $programs) >"$WORK/hardening.txt" 2>&1 ||
    fail "hardening-check: $(cat "$WORK/hardening.txt")"
note "hardening-check passes on $(echo $programs | wc -w) programs"

# ---- the program file whole, the other programs stripped
PROGRAM=$ROOT/usr/libexec/dravelin/dravelin
[ "$(tail -c 4 "$PROGRAM")" = ZokI ] || fail "the package's program file lost its internal files"
cmp -s "$PROGRAM" "$A/dravelin-3.0/debian/build/dist/dravelin" || fail "the package's program file is not the one the build packed"
for p in $programs; do
    readelf -S "$ROOT/$p" | grep -q -e '\.symtab' -e '\.debug_' && fail "$p is not stripped"
done
for link in dravelin-pack dravelin-list; do
    [ "$(readlink "$ROOT/usr/bin/$link")" = "../libexec/dravelin/tools/$link" ] || fail "/usr/bin/$link is not a link to the program"
done
note "the program file is kept whole; every other program is stripped"

# ---- one identity everywhere
ident() { sed -n "s/^$1=//p" "$SRC/data/identity"; }
ID=$(ident APP_ID)
MAINT="$(ident AUTHOR_NAME) <$(ident AUTHOR_CONTACT)>"
WEB=$(ident AUTHOR_WEB)
[ "$(dpkg-deb -f "$A/dravelin_3.0_$ARCH.deb" Maintainer)" = "$MAINT" ] || fail "the control data's maintainer is not $MAINT"
[ "$(dpkg-deb -f "$A/dravelin_3.0_$ARCH.deb" Homepage)" = "$WEB" ] || fail "the control data's home page is not $WEB"
grep -qx "Upstream-Contact: $MAINT" "$ROOT/usr/share/doc/dravelin/copyright" || fail "the copyright file does not name $MAINT"
zcat "$ROOT/usr/share/doc/dravelin/changelog.gz" | grep -q -- "^ -- $MAINT  " || fail "the changelog is not signed by $MAINT"
META=$ROOT/usr/share/metainfo/$ID.metainfo.xml
DESKTOP=$ROOT/usr/share/applications/$ID.desktop
grep -q "<url type=\"homepage\">$WEB</url>" "$META" || fail "the AppStream data's home page is not $WEB"
grep -q "<update_contact>$(ident AUTHOR_CONTACT)</update_contact>" "$META" || fail "the AppStream data's contact is not the author's"
grep -qx "StartupWMClass=$ID" "$DESKTOP" || fail "the menu entry has no StartupWMClass=$ID"
grep -qx "Icon=$ID" "$DESKTOP" || fail "the menu entry does not name the icon $ID"
strings "$PROGRAM" | grep -qx "$WEB" || fail "the program file does not open $WEB"
strings "$PROGRAM" | grep -qx "$ID" || fail "the program file does not name its windows' class $ID"
desktop-file-validate "$DESKTOP" >"$WORK/v.txt" 2>&1 && [ ! -s "$WORK/v.txt" ] || fail "desktop-file-validate: $(cat "$WORK/v.txt")"
appstreamcli validate --pedantic --no-net "$META" >"$WORK/v.txt" 2>&1 || fail "appstreamcli validate --pedantic: $(cat "$WORK/v.txt")"
sh "$SRC/tools/debian_files.sh" --check || fail "debian/ does not agree with data/identity"
note "control data, copyright, changelog, AppStream data, menu entry and program file take $ID and the author from data/identity"

cp "$A/dravelin_3.0_$ARCH.deb" "$OUT/"
rm -rf "$WORK"
echo "package: all passed"
