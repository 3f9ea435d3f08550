#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows platform under Wine: the cross-built test program (probe/)
# opens its window on an X server of its own and shows the test frame, which
# must equal, pixel for pixel, the frame the program's drawing code makes on
# this machine; typed keys and the pointer must reach the key queue and the
# pointer reading with Windows' own codes; the credits box must look as it
# does on Linux and answer 1, 2 or 0; the system's message box must come and
# go with Enter; the song device must answer as the
# multimedia system does, and stay silent without it.
#
# Usage: wine_platform.sh BUILD_DIR SOURCE_DIR [WINDOWS_BUILD_DIR]
# BUILD_DIR is the native build (it holds expected_frame); the Windows build
# is made in BUILD_DIR/windows unless given. Exits 77 (skipped) when the
# MinGW-w64 compiler or Wine is missing.
BUILD_DIR=$(cd "${1:?usage: wine_platform.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE_DIR=$(cd "${2:?usage: wine_platform.sh BUILD_DIR SOURCE_DIR}" && pwd)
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
[ -x "$BUILD_DIR/expected_frame" ] || { echo "FAIL: $BUILD_DIR/expected_frame is not built" >&2; exit 1; }

source "$SOURCE_DIR/tests/scripts/xvfb_lib.bash"

note "cross-building the Windows test program in $WIN_DIR"
if [ ! -f "$WIN_DIR/CMakeCache.txt" ]; then
    cmake -S "$SOURCE_DIR" -B "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$WORK/configure.log" 2>&1 || fail "the Windows build cannot be configured: $(tail -20 "$WORK/configure.log")"
fi
cmake --build "$WIN_DIR" --target win_probe -j 4 >"$WORK/build.log" 2>&1 ||
    fail "the Windows test program does not build: $(grep -E 'error|Error' "$WORK/build.log" | head -20)"
PROBE=$WIN_DIR/win_probe.exe
# linked statically: it needs no DLL that Windows does not bring
if command -v x86_64-w64-mingw32-objdump >/dev/null; then
    dlls=$(x86_64-w64-mingw32-objdump -p "$PROBE" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
    for dll in $dlls; do
        case $dll in
            kernel32.dll | user32.dll | gdi32.dll | shell32.dll | msvcrt.dll | advapi32.dll) ;;
            *) fail "the test program needs $dll, which Windows does not bring (it needs: $dlls)" ;;
        esac
    done
fi

# Wine keeps its prefix in the build folder; its server is ended with the test.
export WINEPREFIX=$BUILD_DIR/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wine() { [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null; }
trap 'stop_wine; cleanup' EXIT

start_xvfb 1024x768x24

# probe NAME MODE [ARGS]: runs the test program in $WORK/NAME, in the
# background; its log is $RUN/log.txt.
probe() {
    local name=$1
    shift
    RUN=$WORK/$name
    mkdir -p "$RUN"
    (cd "$RUN" && exec "$WINE" "$PROBE" "$1" log.txt "${@:2}" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
}
# wait_log LINE SECONDS: waits for a line of the log. The bounds are generous:
# a Wine program may take long to start on a loaded machine.
wait_log() {
    for _ in $(seq $(($2 * 10))); do
        grep -qxF "$1" "$RUN/log.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no \"$1\" within $2 s; the log: $(cat "$RUN/log.txt" 2>/dev/null)"
}
expect() { grep -qxF "$1" "$RUN/log.txt" || fail "$2: no \"$1\" in the log: $(cat "$RUN/log.txt")"; }

note "starting Wine (the first start makes its prefix)"
source "$SOURCE_DIR/tests/windows/wine_lib.bash"
start_wine "$WORK/wineboot.log" || fail "Wine does not start: $(tail "$WORK/wineboot.log")"
note "commands through the command interpreter"
probe command command
wait_end "the command run" 120
expect "exit 7" "a command's exit code"
expect "exit 0" "a command's exit code"
expect "file [made]" "the command's output file"

note "the window and the test frame"
probe frame frame
wait_log ready 120
expect "screen 1024 768" "the screen size"
expect "icon 32x32" "the program file's icon resource 1"
grep -qE '^module [A-Z]:/.*/win_probe\.exe$' "$RUN/log.txt" || fail "the module file name (forward slashes between its folders): $(grep ^module "$RUN/log.txt")"
wait_main
[ "$MAIN_X $MAIN_Y" = "192 144" ] || fail "the window stands at $MAIN_X,$MAIN_Y instead of 192,144"
# the pointer placed at client pixel (200, 100) stands inside the border
expect "placed 200 100" "the pointer placed in the window"
loc=$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')
[ "$loc" = "393 245" ] || fail "the pointer stands at $loc on the screen instead of 393 245"
"$BUILD_DIR/expected_frame" frame "$WORK/expected.ppm" || fail "expected_frame fails"
xdotool mousemove 300 250  # not over the frame's corners
sleep 0.5
import -window root "$WORK/screen.png" || fail "no screenshot"
# the client area, inside the one-pixel border, shows pixels 0..637 by 0..477
convert "$WORK/screen.png" -crop 638x478+193+145 +repage "$WORK/client.ppm"
convert "$WORK/expected.ppm" -crop 638x478+0+0 +repage "$WORK/expected_client.ppm"
diff=$(compare -metric AE "$WORK/client.ppm" "$WORK/expected_client.ppm" "$WORK/diff.png" 2>&1)
[ "$diff" = "0" ] || { cp "$WORK/screen.png" "$BUILD_DIR/wine_screen.png"; fail "$diff pixels of the window differ from the frame drawn (screenshot in $BUILD_DIR/wine_screen.png)"; }
# the surface's pixel (638, 478) lies under the border
corner=$(convert "$WORK/screen.png" -crop 1x1+831+623 -format '%[hex:p{0,0}]' info:)
[ "$corner" != "00FF00" ] || fail "the border shows a pixel of the surface"

note "keys and the pointer"
xdotool type --delay 60 'aZ*~'
xdotool key --delay 60 Return BackSpace Tab Home Up Left Page_Down Delete Insert F5 F10 KP_Home adiaeresis \
    ctrl+a ctrl+Return ctrl+Pause ctrl+c
# a close request is answered without closing, and queues nothing
xdotool key alt+F4
sleep 0.3
xdotool key --delay 60 b
xdotool keydown Escape
sleep 0.4
xdotool keyup Escape
xdotool mousemove 400 300
sleep 0.4
for b in 1 3 2; do
    xdotool click $b
    sleep 0.4
done
xdotool key ctrl+q
wait_end "the window's run" 60
[ "$RC" = 0 ] || fail "the program ended with $RC instead of 0"
# characters as typed, extended keys as virtual-key and scan code (the
# keypad's Home with Num Lock off as Home), ä as its ANSI code; Ctrl+Break
# once, as its key (Wine gives it the scan code of Pause), Ctrl+C as its
# character
keys=$(grep '^key ' "$RUN/log.txt" | cut -c5- | tr '\n' ',')
want="61,5A,2A,7E,0D,08,09,24 47,26 48,25 4B,22 51,2E 53,2D 52,74 3F,79 44,24 47,E4,01,0A,03 45,03,62,1B,11,"
[ "$keys" = "$want" ] || fail "the key queue got $keys instead of $want"
# Escape is down while it is held, and up at the end
[ "$(grep '^escape ' "$RUN/log.txt" | tr '\n' ',')" = "escape 1,escape 0," ] ||
    fail "the Escape state: $(grep '^escape ' "$RUN/log.txt" | tr '\n' ' ')"
expect "mouse 207 155 0" "the pointer in client pixels"
for b in 1 2 4; do expect "mouse 207 155 $b" "button $b"; done
# not minimised while it runs, minimised once asked to be
[ "$(grep '^minimised ' "$RUN/log.txt" | tr '\n' ',')" = "minimised 0,minimised 1," ] ||
    fail "the minimised test: $(grep '^minimised ' "$RUN/log.txt" | tr '\n' ' ')"
expect "end" "the end by Ctrl+Q"

note "the message box"
probe message message
wait_log ready 120
wait_window "the message box" '^ERROR$'
read -r x y w h <<<"$(geometry "$WIN")"
# a click on its text gives it the keyboard (no window manager does here)
xdotool mousemove $((x + w / 2)) $((y + 12))
sleep 0.2
xdotool click 1
sleep 0.3
xdotool key Return
wait_log closed 60
wait_end "the message box" 60

note "the credits box"
"$BUILD_DIR/expected_frame" credits "$WORK/credits.ppm" || fail "expected_frame fails"
read -r BOX_W BOX_H <<<"$(identify -format '%w %h' "$WORK/credits.ppm")"
BOX_X=$(((1024 - BOX_W) / 2))
BOX_Y=$(((768 - BOX_H) / 2))
# credits_box KEYS ANSWER: the box comes, looks as on Linux, and the keys
# (or "click X Y" in box pixels) give the answer
credits_box() {
    probe "credits-$3" credits
    wait_log ready 120
    wait_window "the credits box" '^Dravelin Jukebox$'
    read -r x y w h <<<"$(geometry "$WIN")"
    [ "$x $y $w $h" = "$BOX_X $BOX_Y $BOX_W $BOX_H" ] || fail "the credits box stands at $x $y $w $h"
    sleep 0.3
    if [ "$3" = first ]; then
        import -window root "$WORK/box.png"
        convert "$WORK/box.png" -crop "${BOX_W}x${BOX_H}+$BOX_X+$BOX_Y" +repage "$WORK/box.ppm"
        diff=$(compare -metric AE "$WORK/box.ppm" "$WORK/credits.ppm" "$WORK/boxdiff.png" 2>&1)
        [ "$diff" = "0" ] || { cp "$WORK/box.png" "$BUILD_DIR/wine_credits.png"; fail "$diff pixels of the credits box differ"; }
    fi
    if [ "${1%% *}" = click ]; then
        read -r _ cx cy <<<"$1"
        xdotool mousemove $((BOX_X + cx)) $((BOX_Y + cy))
        sleep 0.2
        xdotool mousedown 1
        sleep 0.2
        xdotool mouseup 1
    else
        xdotool key --delay 100 $1
    fi
    # Wine without a window manager waits two seconds for a closed window
    wait_log "answer $2" 60
    wait_end "the credits box" 60
}
credits_box Return 1 first
credits_box Escape 0 escape
credits_box "Tab Return" 2 tab
credits_box "alt+F4" 0 close
# the second button, by the mouse: its middle, from the layout
credits_box "click $((BOX_W * 3 / 4)) $((BOX_H - 30))" 2 click

note "the window on a large screen: the picture twice as large, around the same centre"
stop_wine
start_xvfb 2560x1920x24
probe large frame
wait_log ready 120
wait_main 1278 958  # 638 by 478 pixels shown twice as large, and the border
[ "$MAIN_X $MAIN_Y" = "641 481" ] || fail "the large window stands at $MAIN_X,$MAIN_Y instead of 641,481"
loc=$(xdotool getmouselocation | sed -E 's/x:([0-9]+) y:([0-9]+).*/\1 \2/')
[ "$loc" = "1042 682" ] || fail "the pointer placed at (200, 100) stands at $loc on the screen instead of 1042 682"
xdotool mousemove 1000 800
sleep 0.5
import -window root "$WORK/large.png" || fail "no screenshot"
convert "$WORK/large.png" -crop 1276x956+642+482 +repage "$WORK/large_client.ppm"
convert "$WORK/expected.ppm" -scale 200% -crop 1276x956+0+0 +repage "$WORK/large_expected.ppm"
diff=$(compare -metric AE "$WORK/large_client.ppm" "$WORK/large_expected.ppm" "$WORK/large_diff.png" 2>&1)
[ "$diff" = "0" ] || { cp "$WORK/large.png" "$BUILD_DIR/wine_large.png"; fail "$diff pixels of the large window differ from the frame drawn twice as large"; }
xdotool key ctrl+q
wait_end "the large window's run" 60
# the pointer in the program's own pixels: (1000 - 642) / 2, (800 - 482) / 2
expect "mouse 179 159 0" "the pointer on the large window"

note "the song device"
RUN=$WORK/mci
mkdir -p "$RUN"
# a format-0 song: one note of 1,920 ticks at 480 a quarter and 120 a minute, 2 s
python3 -c '
import struct, sys
ev = bytes([0, 0x90, 60, 100, 0x8F, 0x00, 0x80, 60, 0, 0, 0xFF, 0x2F, 0])
sys.stdout.buffer.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(ev)) + ev)
' >"$RUN/2.mid"
(cd "$RUN" && "$WINE" "$PROBE" mci log.txt 2.mid >"$RUN/output.txt" 2>&1) || fail "the song run failed: $(cat "$RUN/output.txt")"
expect "multimedia 1" "the multimedia system"
grep -qE '^mci open 2\.mid alias mid => \[[0-9]+\]$' "$RUN/log.txt" || fail "open: $(grep 'mci open 2' "$RUN/log.txt")"
expect "mci status mid length => [2000]" "the song's length in milliseconds"
grep -qE '^mci status mid position => \[[0-9]+\]$' "$RUN/log.txt" || fail "position: $(cat "$RUN/log.txt")"
# a closed song answers nothing; so do the wave alias and a missing file
expect "mci status mid position => []" "the position of a closed song"
expect "mci close wav => []" "close wav"
expect "mci open nosuch.mid alias mid => []" "a missing song"
expect "sound done" "a missing wave file"

RUN=$WORK/nommsystem
mkdir -p "$RUN"
(cd "$RUN" && "$WINE" "$PROBE" nommsystem log.txt >"$RUN/output.txt" 2>&1) || fail "the silent run failed"
expect "multimedia 0" "no multimedia system"
[ "$(grep -c '^mci .* => \[\]$' "$RUN/log.txt")" = 9 ] || fail "without the multimedia system: $(cat "$RUN/log.txt")"
expect "sound done" "no multimedia system"

echo "PASS: the Windows platform under Wine"
