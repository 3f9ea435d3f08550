#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package on this machine: the one package.sh built (and checked
# with lintian --pedantic), installed with dpkg, started as /usr/bin/dravelin under its own
# Xvfb with a fresh home folder (it must play: SDL's disk audio records a
# non-silent song, and keep its playlist in ~/.local/state/dravelin), then
# purged: nothing of the package may be left, the user's playlist must be.
#
# Installing needs root; without it, or when a dravelin package is already
# installed (it is not this test's to replace), the test is skipped (77).
#
#   bash deb.sh BUILD_DIR SOURCE_DIR
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
note() { echo "--- $*"; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/x11.bash"

[ $# -ge 2 ] || fail "usage: bash deb.sh BUILD_DIR SOURCE_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
SRC=$(cd "$2" 2>/dev/null && pwd) || fail "no source folder $2"
[ "$(id -u)" = 0 ] || skip "installing the Debian package needs root (run the tests as root to include it)"
if [ -n "$(sed -n 's/^DRAVELIN_SANITIZE:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null)" ]; then
    skip "the Debian package is made from normal builds only, not from a sanitized one"
fi
if dpkg-query -W -f='${Status}' dravelin 2>/dev/null | grep -q 'installed'; then
    skip "a dravelin package is already installed on this machine; this test will not replace it"
fi
for tool in dpkg-deb desktop-file-validate appstreamcli Xvfb xdotool xwininfo sox; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make test installs the test packages)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-deb.XXXXXX") || fail "cannot make a temporary folder"
XVFB_PID=
APP_PID=
INSTALLED=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    [ -n "$INSTALLED" ] && dpkg --purge dravelin >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the package package.sh built
DEB=$BUILD/package/dravelin_3.0_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "$DEB is missing (the test script_package makes it)"
depends=$(dpkg-deb -f "$DEB" Depends)
for want in libsdl2-2.0-0 libfluidsynth3 "fluid-soundfont-gm | timgm6mb-soundfont | sf2-soundfont-gm" xdg-utils; do
    case ", $depends," in *", $want"[\ ,]*) ;; *) fail "the package does not depend on $want: $depends" ;; esac
done
[ "$(dpkg-deb -f "$DEB" Recommends)" = "xfonts-base | zenity" ] ||
    fail "the package does not recommend what SDL's message boxes need: $(dpkg-deb -f "$DEB" Recommends)"
for tool in cmake gcc g++ xvfb xdotool googletest lintian sox; do
    case ", $depends," in *", $tool"[\ ,]*) fail "the package depends on the build or test tool $tool" ;; esac
done
note "$(basename "$DEB"): Depends: $depends"
ID=$(sed -n 's/^APP_ID=//p' "$SRC/data/identity")

# ---- install it
dpkg-deb -c "$DEB" | awk '{ print substr($6, 2) }' | grep -v '/$' >"$WORK/files"
INSTALLED=1
if ! dpkg -i "$DEB" >"$WORK/dpkg.log" 2>&1; then
    # a dependency is missing: let apt fetch it
    DEBIAN_FRONTEND=noninteractive apt-get install -y -f --no-install-recommends >>"$WORK/dpkg.log" 2>&1 ||
        fail "the package cannot be installed: $(tail -n 20 "$WORK/dpkg.log")"
fi
dpkg-query -W -f='${Status}' dravelin | grep -q 'install ok installed' || fail "dravelin is not installed after dpkg -i"
[ "$(command -v dravelin)" = /usr/bin/dravelin ] || fail "the dravelin command is not /usr/bin/dravelin"
desktop-file-validate "/usr/share/applications/$ID.desktop" >"$WORK/v.txt" 2>&1 ||
    fail "desktop-file-validate: $(cat "$WORK/v.txt")"
appstreamcli validate --no-net "/usr/share/metainfo/$ID.metainfo.xml" >"$WORK/v.txt" 2>&1 ||
    fail "appstreamcli validate: $(cat "$WORK/v.txt")"
[ "$(man -w dravelin 2>/dev/null)" = /usr/share/man/man1/dravelin.1.gz ] || fail "man does not find dravelin(1)"
for command in dravelin-pack dravelin-list; do
    [ "$(command -v $command)" = /usr/bin/$command ] || fail "the $command command is not /usr/bin/$command"
    MANWIDTH=80 man "$command" 2>/dev/null | grep -q 'A JUKEBOX OF YOUR OWN' || fail "man $command does not show how to pack a jukebox"
done
note "installed; the menu entry, AppStream data and manual page are in place and valid"

# ---- start it as a user would, from a folder of no importance
start_xvfb
peak() { sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }'; }

HOME_DIR=$WORK/home
mkdir -p "$HOME_DIR" "$WORK/menu-folder"
(cd "$WORK/menu-folder" && exec env -i PATH=/usr/bin:/bin HOME="$HOME_DIR" DISPLAY="$DISPLAY" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" dravelin >"$WORK/app.log" 2>&1) &
APP_PID=$!
start_jukebox
wait_for "the main window" main_window
MAIN=$(main_window)
read -r mx my <<<"$(xwininfo -id "$MAIN" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')"
# Play: column 22, row 12 of the 16-pixel grid, inside the one-pixel border
xdotool mousemove $((mx + 1 + 16 * 22 + 40)) $((my + 1 + 16 * 12 + 8))
sleep 0.2
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
sleep 3
[ -s "$WORK/out.raw" ] || fail "no audio was recorded"
level=$(peak "$WORK/out.raw")
awk -v l="$level" 'BEGIN { exit !(l > 0.02) }' || fail "the installed jukebox plays silence (peak $level): $(cat "$WORK/app.log")"
note "the installed jukebox plays (peak $level)"
leave_jukebox

STATE=$HOME_DIR/.local/state/dravelin
[ "$(stat -c %a "$STATE" 2>/dev/null)" = 700 ] || fail "the playlist folder $STATE is missing or not of mode 0700"
for f in playlist.dat playname.dat; do
    [ -f "$STATE/$f" ] || fail "$f is not in $STATE: $(ls -A "$STATE")"
done
[ "$(sed -n 1p "$STATE/playlist.dat")" = "$(printf '1\r')" ] || fail "playlist.dat does not start at position 1"
[ -z "$(ls -A "$WORK/menu-folder")" ] || fail "the jukebox wrote into the folder it was started from: $(ls -A "$WORK/menu-folder")"
note "the playlist is kept in $STATE"

# ---- purge: nothing of the package is left, the user's playlist is
dpkg --purge dravelin >"$WORK/purge.log" 2>&1 || fail "dpkg --purge failed: $(cat "$WORK/purge.log")"
INSTALLED=
dpkg-query -W -f='${Status}' dravelin 2>/dev/null | grep -q 'installed' && fail "dravelin is still installed"
left=
while read -r f; do
    [ -e "$f" ] && left="$left $f"
done <"$WORK/files"
for d in /usr/libexec/dravelin /usr/share/doc/dravelin; do
    [ -e "$d" ] && left="$left $d"
done
[ -z "$left" ] || fail "purging left files of the package:$left"
for f in playlist.dat playname.dat; do
    [ -f "$STATE/$f" ] || fail "purging removed the user's $f"
done
note "purged: no file of the package is left; the user's playlist files are"
echo "deb: all passed"
