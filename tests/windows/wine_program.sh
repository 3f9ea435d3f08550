#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# dravelin.exe under Wine, side by side with the Linux program: both run on
# one X server of the test's own and are driven alike (the credits box,
# keys, clicks, the name entry, the leave question). The Windows program
# must show the same pixels in its credits box, on its main screen and in
# its panels, write the same playlist files byte for byte, leave nothing in
# its folder or in the temporary folder, and end with exit code 0.
# Then the Windows packaging program packs the assets under Wine, with the
# Windows pkzip through the command interpreter, into a program file equal
# to the one the Linux packaging program made; the Windows listing program
# lists it as the Linux one does; and damaged containers give the same
# reports on both systems.
#
# Usage: wine_program.sh BUILD_DIR SOURCE_DIR [WINDOWS_BUILD_DIR]
# BUILD_DIR is the Linux build (its dravelin, dravelin-list and assets);
# the Windows build is made in BUILD_DIR/windows unless given. Exits 77
# (skipped) when the MinGW-w64 compiler or Wine is missing.
BUILD_DIR=$(cd "${1:?usage: wine_program.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE_DIR=$(cd "${2:?usage: wine_program.sh BUILD_DIR SOURCE_DIR}" && pwd)
WIN_DIR=${3:-$BUILD_DIR/windows}

skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    skip "no MinGW-w64 compiler (package g++-mingw-w64-x86-64-posix)"
WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; })
[ -n "$WINE" ] || skip "no Wine (package wine64)"
WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; })

source "$SOURCE_DIR/tests/scripts/xvfb_lib.bash"
# a failure leaves the screen as it was
fail() {
    [ -n "${XVFB_PID:-}" ] && import -window root "$BUILD_DIR/wine_program_failed.png" 2>/dev/null &&
        echo "the screen: $BUILD_DIR/wine_program_failed.png" >&2
    echo "FAIL: $*" >&2
    exit 1
}
unset SDL_VIDEODRIVER  # the Linux program's real X11 window, on our own server
export SDL_AUDIODRIVER=dummy

LINUX=$BUILD_DIR/dravelin
[ -x "$LINUX" ] || fail "$LINUX is not built"

note "cross-building the Windows programs in $WIN_DIR"
cmake -S "$SOURCE_DIR" -B "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDRAVELIN_NATIVE_BUILD="$BUILD_DIR" >"$WORK/configure.log" 2>&1 ||
    fail "the Windows build cannot be configured: $(tail -20 "$WORK/configure.log")"
cmake --build "$WIN_DIR" --target dravelin_package dravelin-pack dravelin-list pkzip -j 4 >"$WORK/build.log" 2>&1 ||
    fail "the Windows programs do not build: $(grep -E 'error|Error' "$WORK/build.log" | head -20)"
EXE=$WIN_DIR/dravelin.exe
# one file each, linked statically: no DLL that Windows does not bring
for program in dravelin.exe dravelin-pack.exe dravelin-list.exe pkzip.exe; do
    [ -f "$WIN_DIR/$program" ] || fail "$program is not built"
    command -v x86_64-w64-mingw32-objdump >/dev/null || continue
    dlls=$(x86_64-w64-mingw32-objdump -p "$WIN_DIR/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $dlls; do
        case $dll in
            kernel32.dll | user32.dll | gdi32.dll | shell32.dll | msvcrt.dll | advapi32.dll) ;;
            *) fail "$program needs $dll, which Windows does not bring (it needs: $dlls)" ;;
        esac
    done
    case $dlls in *winmm*) fail "$program binds the multimedia system when built; it is looked up at run time" ;; esac
done
[ "$(tail -c 4 "$EXE")" = "ZokI" ] || fail "dravelin.exe carries no internal file container"

# Wine keeps its prefix in the build folder; its server ends with the test.
export WINEPREFIX=$BUILD_DIR/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null; }
trap 'stop_wine; cleanup' EXIT
WIN_TEMP=$WINEPREFIX/drive_c/users/$(id -un)/Temp

start_xvfb 1024x768x24
note "starting Wine (the first start makes its prefix)"
source "$SOURCE_DIR/tests/windows/wine_lib.bash"
start_wine "$WORK/wineboot.log" || fail "Wine does not start: $(tail "$WORK/wineboot.log")"
rm -rf "$WIN_TEMP"/dravelin-*

# wait_title WHAT TITLE W H SECONDS: a visible window of that title and
# size; sets WIN, WIN_X, WIN_Y.
wait_title() {
    WIN=
    for _ in $(seq $(($5 * 10))); do
        for w in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
            read -r WIN_X WIN_Y ww wh <<<"$(geometry "$w")"
            if [ "$ww" = "$3" ] && [ "$wh" = "$4" ]; then WIN=$w; return 0; fi
        done
        kill -0 "$PROG_PID" 2>/dev/null || fail "$1: the program ended without showing it: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    fail "$1: no $3 by $4 window titled $2 within $5 s"
}
# shot NAME: the window $WIN's pixels now, as $RUN/NAME.png.
shot() {
    local x y w h
    read -r x y w h <<<"$(geometry "$WIN")"
    import -window root "$WORK/screen.png" || fail "no screenshot"
    convert "$WORK/screen.png" -crop "${w}x$h+$x+$y" +repage "$RUN/$1.png"
}
# key KEY...: typed into the focused window; each key let go at once (a
# window that goes with a key would leave it held otherwise)
key() {
    for k in "$@"; do
        xdotool key "$k"
        xdotool keyup "$k" 2>/dev/null
        sleep 0.25
    done
}
# wait_keys WHAT: waits until keys reach $WIN: it has the keyboard focus,
# or (Wine without a window manager) the focus follows the pointer (xdotool
# reads no window), which
# stands on it.
wait_keys() {
    local focus
    for _ in $(seq 300); do
        focus=$(xdotool getwindowfocus 2>/dev/null)
        [ "$focus" = "$WIN" ] && return 0
        [ -z "$focus" ] && xdotool getmouselocation 2>/dev/null | grep -q "window:$WIN\b" && return 0
        sleep 0.1
    done
    fail "$1: keys do not reach window $WIN (the focus is on $focus)"
}
# still: the pointer stands at client pixel (600, 460), off every item,
# until the sparkles of its way there have died
still() {
    xdotool mousemove $((MAIN_X + 1 + 600)) $((MAIN_Y + 1 + 460))
    sleep 2
}

# session NAME PROGRAM...: one run of a jukebox, the same actions whichever
# system's program it is.
session() {
    local name=$1
    shift
    RUN=$WORK/$name
    mkdir -p "$RUN"
    (cd "$RUN" && exec "$@" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
    wait_title "the credits box" '^Dravelin Jukebox$' 408 188 120
    [ "$WIN_X $WIN_Y" = "308 290" ] || fail "$name: the credits box stands at $WIN_X,$WIN_Y, not centred"
    # the pointer on the box, off its buttons
    xdotool mousemove $((WIN_X + 20)) $((WIN_Y + 100))
    wait_keys "the credits box"
    sleep 0.5
    shot credits
    key Return
    wait_title "the main window" '^Dravelin Jukebox$' 640 480 120
    MAIN=$WIN MAIN_X=$WIN_X MAIN_Y=$WIN_Y
    [ "$MAIN_X $MAIN_Y" = "192 144" ] || fail "$name: the main window stands at $MAIN_X,$MAIN_Y instead of 192,144"
    still
    wait_keys "the main window"
    shot main
    # N glides the pointer to Name (17 frames at most), Return presses it; a
    # name typed and taken with Return
    key n
    sleep 2
    key Return
    sleep 1.5
    shot name-entry
    # the old name ("Song # 1") erased, a new one typed, one word put right
    key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
    xdotool type --delay 120 'Wine tune'
    sleep 0.3
    key BackSpace BackSpace BackSpace BackSpace s adiaeresis n g
    sleep 0.3
    still
    shot name-typed
    key Return
    sleep 1.5
    # Next, then the tile of song 10 (column 24, row 21), then Last
    click $((16 * 22 + 40)) $((16 * 14 + 8))
    sleep 0.8
    click $((16 * 24 + 8)) $((16 * 21 + 8))
    sleep 0.8
    click $((16 * 28 + 40)) $((16 * 14 + 8))
    sleep 0.8
    still
    shot played
    # Escape asks, Y leaves
    key Escape
    sleep 1
    still
    shot leave
    key y
    for _ in $(seq 600); do
        kill -0 "$PROG_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$PROG_PID" 2>/dev/null && fail "$name: the program did not end after Y"
    wait "$PROG_PID"
    RC=$?
    PROG_PID=
    [ "$RC" = 0 ] || fail "$name: exit code $RC: $(cat "$RUN/output.txt")"
}

# each on a fresh X server: a closed window leaves the keyboard focus to
# none, and Wine, without a window manager, takes none for itself
note "the Linux program"
session linux "$LINUX"
note "the Windows program under Wine"
start_xvfb 1024x768x24
session windows "$WINE" "$EXE"
[ -z "$(ls -d "$WIN_TEMP"/dravelin-* 2>/dev/null)" ] ||
    fail "the Windows program left its private folder: $(ls -R "$WIN_TEMP")"

SHOTS=$BUILD_DIR/screenshots/windows
mkdir -p "$SHOTS"
# The credits box is the program's own drawing to its edges; the window's
# one-pixel border is the system's frame (its colour the desktop's), so of
# the window the client area is compared, and the border must be one colour.
for picture in credits main name-entry name-typed played leave; do
    cp "$WORK/windows/$picture.png" "$SHOTS/$picture.png"
    cp "$WORK/linux/$picture.png" "$SHOTS/$picture-linux.png"
    crop=
    [ "$picture" = credits ] || crop="-crop 638x478+1+1 +repage"
    convert "$WORK/windows/$picture.png" $crop "$WORK/windows-$picture.ppm"
    convert "$WORK/linux/$picture.png" $crop "$WORK/linux-$picture.ppm"
    diff=$(compare -metric AE "$WORK/windows-$picture.ppm" "$WORK/linux-$picture.ppm" "$SHOTS/$picture-diff.png" 2>&1)
    if [ "$diff" != "0" ]; then
        # kept under a name of their own: the next run replaces $SHOTS
        kept=$BUILD_DIR/screenshots/windows-failed-$(date +%Y%m%d-%H%M%S)
        mkdir -p "$kept" && cp "$SHOTS"/*.png "$kept"/
        for who in windows linux; do
            for file in playname.dat output.txt; do
                [ -f "$WORK/$who/$file" ] && cp "$WORK/$who/$file" "$kept/$who-$file"
            done
        done
        fail "$diff pixels of the Windows program's $picture differ from the Linux program's (see $kept)"
    fi
    rm -f "$SHOTS/$picture-diff.png"
done
colours=$(convert "$WORK/windows/main.png" -fill black -draw "rectangle 1,1 638,478" -unique-colors -format '%k' info:)
[ "$colours" = 2 ] || fail "the border of the Windows program's window is not one colour"
# the actions did change the screen
[ "$(compare -metric AE "$WORK/windows/main.png" "$WORK/windows/played.png" null: 2>&1)" != 0 ] ||
    fail "the main screen did not change with the songs played"
for file in playlist.dat playname.dat; do
    cmp -s "$WORK/windows/$file" "$WORK/linux/$file" ||
        fail "$file differs: Windows $(od -c "$WORK/windows/$file" | head -5) Linux $(od -c "$WORK/linux/$file" | head -5)"
done
# the name as typed, in the Windows ANSI code page
[ "$(head -n 1 "$WORK/windows/playname.dat" | od -An -tx1 | tr -d ' \n')" = "$(printf 'Wine s\344ng\r\n' | od -An -tx1 | tr -d ' \n')" ] ||
    fail "the typed name is not the first line of playname.dat: $(head -n 1 "$WORK/windows/playname.dat" | od -c)"
for name in linux windows; do
    left=$(ls "$WORK/$name" | grep -vxE 'playlist\.dat|playname\.dat|output\.txt|[a-z-]+\.png')
    [ -z "$left" ] || fail "the $name program left files in its folder: $left"
done
stop_wine

note "packaging under Wine: dravelin-pack.exe with pkzip.exe through the command interpreter"
PACK=$WORK/pack
mkdir -p "$PACK"
cp "$BUILD_DIR"/assets/*.bmp "$BUILD_DIR"/assets/*.wav "$BUILD_DIR"/assets/*.mid "$PACK/"
cp "$WIN_DIR/dravelin-bare.exe" "$PACK/pelmora.exe"
(cd "$PACK" && timeout 600 "$WINE" "$WIN_DIR/dravelin-pack.exe" </dev/null >"$PACK/output.txt" 2>&1) ||
    fail "the packaging run failed: $(tail -20 "$PACK/output.txt")"
cmp -s "$PACK/pelmora.exe" "$EXE" ||
    fail "the program file packed under Wine differs from the one the Linux packaging program made"
ls "$PACK"/*.mdz >/dev/null 2>&1 || fail "pkzip.exe made no song archive"

note "listing, and damaged containers, on both systems"
# list NAME FILE: the listing run of both systems on a copy of FILE; their
# reports and exit codes must agree
list_both() {
    local dir=$WORK/list-$1
    mkdir -p "$dir/linux" "$dir/windows"
    cp "$2" "$dir/linux/pelmora.exe"
    cp "$2" "$dir/windows/pelmora.exe"
    (cd "$dir/linux" && "$BUILD_DIR/dravelin-list" </dev/null >out.txt 2>err.txt)
    local linux_rc=$?
    (cd "$dir/windows" && timeout 120 "$WINE" "$WIN_DIR/dravelin-list.exe" </dev/null >out.txt 2>err.txt)
    local windows_rc=$?
    [ "$linux_rc" = "$windows_rc" ] || fail "$1: the listing ends with $windows_rc on Windows, $linux_rc on Linux"
    for f in out err; do
        tr -d '\r' <"$dir/windows/$f.txt" >"$dir/windows/$f.cmp"
        cmp -s "$dir/windows/$f.cmp" "$dir/linux/$f.txt" ||
            fail "$1: the listing's $f differs: Windows: $(head -c 600 "$dir/windows/$f.cmp") Linux: $(head -c 600 "$dir/linux/$f.txt")"
    done
    LIST_RC=$linux_rc
    LIST_OUT=$dir/linux/out.txt
    LIST_ERR=$dir/linux/err.txt
}
list_both packed "$EXE"
[ "$LIST_RC" = 0 ] || fail "the listing of dravelin.exe fails: $(cat "$LIST_ERR")"
[ "$(grep -cE '^[a-z0-9]+\.(mdz|bpz|wvz)$' "$LIST_OUT")" = 39 ] || fail "dravelin.exe does not list 39 assets: $(cat "$LIST_OUT")"
size=$(stat -c %s "$EXE")
head -c $((size - 4)) "$EXE" >"$WORK/bad-magic.exe" && printf 'ZokX' >>"$WORK/bad-magic.exe"
# cut: the chain's start cut away, the last entry alone after zero bytes
# (a cut at a chance place could meet a byte that reads as the chain's start);
# long: the last entry's length made larger than the whole file
python3 - "$EXE" "$WORK/cut.exe" "$WORK/long.exe" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
end = len(data) - 4
name_at = data.rindex(b"\x00", 0, end)
length = struct.unpack("<I", data[name_at - 4:name_at])[0]
open(sys.argv[2], "wb").write(bytes(4096) + data[name_at - 4 - length:])
data[name_at - 4:name_at] = struct.pack("<I", len(data) + 1000)
open(sys.argv[3], "wb").write(data)
EOF
for case in bad-magic cut long; do
    list_both "$case" "$WORK/$case.exe"
    [ "$LIST_RC" != 0 ] || fail "$case: the damaged container was listed without a report"
    grep -q "ERROR" "$LIST_ERR" || fail "$case: no ERROR report: $(cat "$LIST_ERR")"
done
list_both bare "$WIN_DIR/dravelin-bare.exe"
[ "$LIST_RC" != 0 ] || fail "a program file without a container was listed without a report"

echo "PASS: dravelin.exe under Wine shows and writes what the Linux program does; packaging and listing agree"
