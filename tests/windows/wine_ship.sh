#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows program as it is shipped, under Wine:
#  - every program file carries its manifest (per-monitor DPI awareness, the
#    supported systems, long paths) and its version information, and says it
#    needs Windows Vista or later;
#  - a copy signed with osslsigncode (with a certificate made here) still
#    finds its internal files: it lists them and plays;
#  - with no MIDI device (Wine here has none) the songs end at their length,
#    so the jukebox moves on: after three short songs it stands at position
#    4 with songs 1 to 3 marked played, and writes the same playlist file as
#    the Linux program driven alike;
#  - the installer installs silently into Program Files, with a Start-menu
#    entry and the entry in the list of installed programs; the entry's
#    command starts the jukebox with its playlist in the user's own folder
#    (%LOCALAPPDATA%\Dravelin), showing the main screen as the plain program
#    does; the uninstaller removes the installation and leaves that folder.
#
# Usage: wine_ship.sh BUILD_DIR SOURCE_DIR [WINDOWS_BUILD_DIR]
# BUILD_DIR is the Linux build (its dravelin-pack, dravelin-list, pkzip and
# assets); the Windows build is made in BUILD_DIR/windows unless given.
# Exits 77 (skipped) when the MinGW-w64 compiler, Wine, NSIS or osslsigncode
# is missing.
BUILD_DIR=$(cd "${1:?usage: wine_ship.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE_DIR=$(cd "${2:?usage: wine_ship.sh BUILD_DIR SOURCE_DIR}" && pwd)
WIN_DIR=$(realpath -m "${3:-$BUILD_DIR/windows}")

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    skip "no MinGW-w64 compiler (package g++-mingw-w64-x86-64-posix)"
WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; })
[ -n "$WINE" ] || skip "no Wine (package wine64)"
WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; })
command -v makensis >/dev/null || skip "no makensis (package nsis)"
command -v osslsigncode >/dev/null || skip "no osslsigncode (package osslsigncode)"
command -v openssl >/dev/null || skip "no openssl (package openssl)"

source "$SOURCE_DIR/tests/scripts/xvfb_lib.bash"
fail() {
    [ -n "${XVFB_PID:-}" ] && import -window root "$BUILD_DIR/wine_ship_failed.png" 2>/dev/null &&
        echo "the screen: $BUILD_DIR/wine_ship_failed.png" >&2
    echo "FAIL: $*" >&2
    exit 1
}
unset SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
source "$SOURCE_DIR/tests/windows/wine_lib.bash"

note "cross-building the Windows programs and the installer in $WIN_DIR"
cmake -S "$SOURCE_DIR" -B "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDRAVELIN_NATIVE_BUILD="$BUILD_DIR" >"$WORK/configure.log" 2>&1 ||
    fail "the Windows build cannot be configured: $(tail -20 "$WORK/configure.log")"
cmake --build "$WIN_DIR" --target dravelin_installer dravelin-pack dravelin-list pkzip -j 4 >"$WORK/build.log" 2>&1 ||
    fail "the Windows programs do not build: $(grep -E 'error|Error' "$WORK/build.log" | head -20)"
SETUP=$WIN_DIR/dravelin-3.0-setup.exe
[ -f "$SETUP" ] || fail "the installer is not made"
note "the installer: $(stat -c %s "$SETUP") bytes"

note "manifest and version information"
# utf16 TEXT: the UTF-16 bytes of TEXT as hex, as the version block holds it
utf16() { printf '%s' "$1" | iconv -f ASCII -t UTF-16LE | od -An -tx1 | tr -d ' \n'; }
for program in dravelin.exe dravelin-pack.exe dravelin-list.exe pkzip.exe dravelin-start.exe; do
    file=$WIN_DIR/$program
    x86_64-w64-mingw32-objdump -p "$file" | grep -qE '^MajorSubsystemVersion\s+6$' ||
        fail "$program does not say it needs Windows Vista or later"
    x86_64-w64-mingw32-objcopy -O binary -j .rsrc "$file" "$WORK/rsrc.bin" || fail "$program has no resources"
    for text in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2' \
        '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true' \
        '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' 'requestedExecutionLevel level="asInvoker"'; do
        grep -qF "$text" "$WORK/rsrc.bin" || fail "$program's manifest lacks $text"
    done
    hex=$(od -An -tx1 "$WORK/rsrc.bin" | tr -d ' \n')
    for text in ProductName "Dravelin Jukebox" ProductVersion "3.0" LegalCopyright "Copyright (C) 2026" \
        OriginalFilename "$program"; do
        [[ $hex == *"$(utf16 "$text")"* ]] || fail "$program's version information lacks \"$text\""
    done
done

# Jukeboxes with three short songs: songs 1 to 3 last a second each, the
# others twenty minutes, so that after the first three the fourth plays on
# long past the test.
note "jukeboxes with short songs"
SONGS=$WORK/assets
mkdir -p "$SONGS"
cp "$BUILD_DIR"/assets/*.bmp "$BUILD_DIR"/assets/*.wav "$SONGS/"
python3 - "$SONGS" <<'PY'
import struct, sys
def song(seconds):
    # one note held for the song's length, at 480 ticks a quarter and 120 a minute
    ticks = seconds * 960
    def vlq(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(out)
    ev = bytes([0, 0xC0, 0, 0, 0x90, 60, 64]) + vlq(ticks) + bytes([0x80, 60, 0, 0, 0xFF, 0x2F, 0])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + ev
for n in range(1, 36):
    open(f"{sys.argv[1]}/{n}.mid", "wb").write(song(1 if n <= 3 else 1200))
PY
pack() {  # pack BARE OUTPUT: BARE with the short songs inside
    cmake -DASSET_DIR="$SONGS" -DBARE="$1" -DPACK="$BUILD_DIR/dravelin-pack" -DLIST="$BUILD_DIR/dravelin-list" \
        -DPACK_DIR="$WORK/pack-$(basename "$2")" -DOUTPUT="$2" -P "$SOURCE_DIR/cmake/Package.cmake" \
        >"$WORK/pack.log" 2>&1 || fail "packing $2 failed: $(tail "$WORK/pack.log")"
}
pack "$WIN_DIR/dravelin-bare.exe" "$WORK/short.exe"
pack "$BUILD_DIR/dravelin-bare" "$WORK/short-linux"

note "a signed copy"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
    -subj "/CN=Dravelin test publisher" >"$WORK/openssl.log" 2>&1 || fail "no test certificate: $(cat "$WORK/openssl.log")"
osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Dravelin Jukebox" \
    -in "$WORK/short.exe" -out "$WORK/signed.exe" >"$WORK/sign.log" 2>&1 || fail "signing failed: $(cat "$WORK/sign.log")"
[ "$(tail -c 4 "$WORK/signed.exe" | od -An -c | tr -d ' ')" != ZokI ] || fail "the signed copy does not end with a certificate table"
osslsigncode extract-signature -in "$WORK/signed.exe" -out "$WORK/signature.der" >/dev/null 2>&1 ||
    fail "the signed copy carries no signature"

export WINEPREFIX=$BUILD_DIR/wineprefix-ship WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null; }
trap 'stop_wine; cleanup' EXIT
start_xvfb 1024x768x24
note "starting Wine (the first start makes its prefix)"
start_wine "$WORK/wineboot.log" || fail "Wine does not start: $(tail "$WORK/wineboot.log")"

mkdir -p "$WORK/list"
cp "$WORK/signed.exe" "$WORK/list/pelmora.exe"
(cd "$WORK/list" && timeout 120 "$WINE" "$WIN_DIR/dravelin-list.exe" </dev/null >out.txt 2>err.txt) ||
    fail "the signed copy cannot be listed: $(cat "$WORK/list/err.txt")"
[ "$(tr -d '\r' <"$WORK/list/out.txt" | grep -cE '^[a-z0-9]+\.(mdz|bpz|wvz)$')" = 39 ] ||
    fail "the signed copy does not list 39 internal files: $(cat "$WORK/list/out.txt")"

# play NAME PROGRAM...: the credits box answered, the main screen shot as
# NAME/main.png, Play pressed; after the three short songs' time (or
# PLAY_WAIT seconds), Escape and Y leave. Runs in $RUN (made by the caller, or NAME under $WORK).
play() {
    local name=$1
    shift
    RUN=${RUN:-$WORK/$name}
    mkdir -p "$RUN"
    (cd "$RUN" && exec "$@" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
    wait_title "$name: the credits box" '^Dravelin Jukebox$' 408 188 120
    xdotool mousemove $((WIN_X + 20)) $((WIN_Y + 100))
    wait_keys "$name: the credits box"
    key Return
    wait_title "$name: the main window" '^Dravelin Jukebox$' 640 480 120
    MAIN_X=$WIN_X MAIN_Y=$WIN_Y
    xdotool mousemove $((MAIN_X + 1 + 600)) $((MAIN_Y + 1 + 460))
    sleep 2
    wait_keys "$name: the main window"
    shot main
    # P glides the pointer to Play, Return presses it
    key p
    sleep 2
    key Return
    # Three songs of a second each, with the time to open each: generous,
    # as the fourth song plays for twenty minutes whatever the wait.
    sleep "${PLAY_WAIT:-20}"
    key Escape
    sleep 2
    key y
    for _ in $(seq 600); do
        kill -0 "$PROG_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$PROG_PID" 2>/dev/null && fail "$name: the program did not end after Y"
    wait "$PROG_PID"
    local rc=$?
    PROG_PID=
    [ "$rc" = 0 ] || fail "$name: exit code $rc: $(cat "$RUN/output.txt")"
}
# three songs ended: position 4, songs 1 to 3 marked played
check_advanced() {
    local list=$1/playlist.dat
    [ -f "$list" ] || fail "$2: no playlist.dat in $1"
    [ "$(head -n 1 "$list" | tr -d '\r')" = 4 ] ||
        fail "$2: the jukebox does not stand at position 4 after three songs: $(head -n 5 "$list" | od -c | head)"
    [ "$(sed -n '2,5p' "$list" | tr -d '\r' | cut -d, -f2 | tr -d '\n')" = 1110 ] ||
        fail "$2: songs 1 to 3 are not marked played, 4 not: $(sed -n '2,6p' "$list")"
}

note "the signed copy plays under Wine, with no MIDI device"
RUN=$WORK/signed
play signed "$WINE" "$WORK/signed.exe"
check_advanced "$WORK/signed" "the signed copy"

note "the Linux program, driven alike"
start_xvfb 1024x768x24
RUN=$WORK/linux
# its private folders in a temporary folder of the test's own
mkdir -m 0700 "$WORK/tmp"
play linux env -u XDG_RUNTIME_DIR TMPDIR="$WORK/tmp" "$WORK/short-linux"
check_advanced "$WORK/linux" "the Linux program"
for file in playlist.dat playname.dat; do
    cmp -s "$WORK/linux/$file" "$WORK/signed/$file" || fail "$file differs between the Linux and the Windows program"
done

note "installing silently"
start_xvfb 1024x768x24
timeout 300 "$WINE" "$SETUP" /S >"$WORK/setup.log" 2>&1 || fail "the installer failed: $(cat "$WORK/setup.log")"
"$WINESERVER" -w
DRIVE_C=$WINEPREFIX/drive_c
INSTALLED="$DRIVE_C/Program Files/Dravelin Jukebox"
LINK="$DRIVE_C/ProgramData/Microsoft/Windows/Start Menu/Programs/Dravelin Jukebox.lnk"
cmp -s "$INSTALLED/dravelin.exe" "$WIN_DIR/dravelin.exe" || fail "dravelin.exe is not installed in Program Files"
for file in dravelin-start.exe uninstall.exe LICENSE.txt CREDITS.txt; do
    [ -f "$INSTALLED/$file" ] || fail "$file is not installed"
done
[ -f "$LINK" ] || fail "no Start-menu entry"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\DravelinJukebox'
"$WINE" reg query "$KEY" >"$WORK/reg.txt" 2>&1 || fail "no entry in the list of installed programs"
for value in "DisplayName +REG_SZ +Dravelin Jukebox" "DisplayVersion +REG_SZ +3.0" "UninstallString +REG_SZ"; do
    grep -qE "$value" "$WORK/reg.txt" || fail "the installed programs' entry lacks $value: $(cat "$WORK/reg.txt")"
done
LOCAL=$DRIVE_C/users/$(id -un)/AppData/Local/Dravelin
rm -rf "$LOCAL"

note "the Start-menu entry's command, from the installation's own folder"
# the entry's command as the shell runs it: the .lnk opened by start
RUN="$INSTALLED"
# (start returns at once; the Wine server ends with the last program)
PLAY_WAIT=2 play installed bash -c '"$1" start "$2" && exec "$3" -w' - "$WINE" \
    'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Dravelin Jukebox.lnk' "$WINESERVER"
# the installed jukebox's own songs are long: it stands at song 1
[ "$(head -n 1 "$LOCAL/playlist.dat" 2>/dev/null | tr -d '\r')" = 1 ] && [ -f "$LOCAL/playname.dat" ] ||
    fail "the installed jukebox did not keep its playlist in $LOCAL"
[ -e "$INSTALLED/playlist.dat" ] || [ -e "$INSTALLED/playname.dat" ] &&
    fail "the installed jukebox kept its playlist in Program Files: $(ls "$INSTALLED")"
SHOTS=$BUILD_DIR/screenshots/windows-installed
mkdir -p "$SHOTS"
cp "$INSTALLED/main.png" "$SHOTS/main.png"
cp "$WORK/signed/main.png" "$SHOTS/main-plain.png"
rm -f "$INSTALLED/main.png" "$INSTALLED/output.txt"
convert "$SHOTS/main.png" -crop 638x478+1+1 +repage "$WORK/installed.ppm"
convert "$SHOTS/main-plain.png" -crop 638x478+1+1 +repage "$WORK/plain.ppm"
diff=$(compare -metric AE "$WORK/installed.ppm" "$WORK/plain.ppm" null: 2>&1)
[ "$diff" = 0 ] || fail "$diff pixels of the installed jukebox's main screen differ from the plain program's (see $SHOTS)"

note "uninstalling silently"
timeout 300 "$WINE" "C:\\Program Files\\Dravelin Jukebox\\uninstall.exe" /S >"$WORK/uninstall.log" 2>&1 ||
    fail "the uninstaller failed: $(cat "$WORK/uninstall.log")"
"$WINESERVER" -w  # the uninstaller runs on from a copy of itself
[ ! -e "$INSTALLED" ] || fail "the installation is left: $(ls -R "$INSTALLED")"
[ ! -e "$LINK" ] || fail "the Start-menu entry is left"
"$WINE" reg query "$KEY" >/dev/null 2>&1 && fail "the installed programs' entry is left"
[ -f "$LOCAL/playlist.dat" ] && [ -f "$LOCAL/playname.dat" ] || fail "the uninstaller took the user's playlist"

echo "PASS: signed, installed, uninstalled; the songs end without a MIDI device"
