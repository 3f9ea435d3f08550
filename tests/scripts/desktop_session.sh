#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program among the desktop's media controls, on a session bus of
# its own (dbus-run-session) and an X server of its own:
#  - it is on the bus as org.mpris.MediaPlayer2.dravelin (playerctl -l),
#    named "Dravelin Jukebox", its menu entry the application ID;
#  - playerctl play, next, previous and stop leave the song and the playing
#    state after each, and at the end the playlist files, as clicks on Play,
#    Next, Last and Stop do; play-pause stops what plays and plays what does
#    not; the desktop hears of each change (playerctl --follow);
#  - the metadata names the current song as the description line does, its
#    number, and its length by the song file's tempo map;
#  - the volume the desktop sets reads back;
#  - the keyboard's media keys (XF86AudioNext and the others) do what the
#    buttons do;
#  - a second start in the same folder ends with 1 at once, shows nothing,
#    and brings the first copy's window over the one that covered it; the
#    first copy plays on, its playlist as it was;
#  - without a session bus the jukebox runs as before and says nothing of
#    it, its media keys still work, and a second start shows only its box.
#
#   bash desktop_session.sh BUILD_DIR SOURCE_DIR
set -u
if [ -z "${DRAVELIN_OWN_SESSION:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is not installed (package dbus)" >&2; exit 1; }
    DRAVELIN_OWN_SESSION=1 exec dbus-run-session -- bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
SRC=$(cd "$2" 2>/dev/null && pwd) || { echo "FAIL: no source folder $2" >&2; exit 1; }
. "$(dirname "$0")/xvfb_lib.bash"
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || fail "$PROG must be built (target dravelin_package)"
for tool in playerctl dbus-send xmessage python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages playerctl, dbus, x11-utils, python3)"
done
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus of our own"
APP_ID=$(sed -n 's/^APP_ID=//p' "$SRC/data/identity")
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
OTHER_PIDS=()
cleanup() {
    for p in "${OTHER_PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
    [ -n "$PROG_PID" ] && kill -9 "$PROG_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
start_xvfb 1024x768x24

pc() { playerctl -p dravelin "$@" 2>/dev/null; }
# what the bus says: the playing state and the current song's number
state() { echo "$(pc status) $(pc metadata xesam:trackNumber)"; }
# wait_state WHAT EXPECTED: up to 10 s for the bus to say EXPECTED
wait_state() {
    local now=
    for _ in $(seq 100); do
        now=$(state)
        [ "$now" = "$2" ] && return 0
        kill -0 "$PROG_PID" 2>/dev/null || fail "$1: the program ended: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    fail "$1: the bus says \"$now\", not \"$2\""
}
# the label of each button, where a click presses it (column and row of its
# marker, the label beside it)
button_at() {
    case $1 in
        play) echo $((16 * 22 + 40)) $((16 * 12 + 8)) ;;
        stop) echo $((16 * 28 + 40)) $((16 * 12 + 8)) ;;
        next) echo $((16 * 22 + 40)) $((16 * 14 + 8)) ;;
        last) echo $((16 * 28 + 40)) $((16 * 14 + 8)) ;;
    esac
}
# the song's length by its tempo map (as the Standard MIDI File gives it:
# the latest track end, 120 beats a minute until the first Set Tempo), in
# microseconds
song_length() {
    python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"MThd"
ntracks, division = struct.unpack(">HH", data[10:14])
pos, end, tempos = 14, 0, []
def vlq(p):
    v = 0
    while True:
        b = data[p]; p += 1
        v = (v << 7) | (b & 0x7F)
        if b < 0x80:
            return v, p
for track in range(ntracks):
    assert data[pos:pos + 4] == b"MTrk"
    length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
    p, stop, tick, status = pos + 8, pos + 8 + length, 0, 0
    while p < stop:
        delta, p = vlq(p)
        tick += delta
        if data[p] & 0x80:
            status = data[p]; p += 1
        if status == 0xFF:
            kind = data[p]; n, p = vlq(p + 1)
            if kind == 0x51:
                tempos.append((tick, int.from_bytes(data[p:p + 3], "big")))
            p += n
            if kind == 0x2F:
                break
        elif status in (0xF0, 0xF7):
            n, p = vlq(p); p += n
        else:
            p += 1 if status & 0xF0 in (0xC0, 0xD0) else 2
    end = max(end, tick)
    pos = stop
tempos.sort(key=lambda t: t[0])
total, at, tempo = 0, 0, 500000
for t, us in tempos:
    if t >= end:
        break
    total += (t - at) * tempo
    at, tempo = t, us
print((total + (end - at) * tempo) // division)
EOF
}

# run_steps BY: from a fresh folder, presses Play, Next, Next, Last and
# Stop by clicks (BY=click) or through the bus (BY=bus), each once the one
# before has shown on the bus; then leaves. Keeps the playlist in
# $WORK/$BY.dat.
run_steps() {
    local by=$1 step button expected
    rm -rf "$WORK/$by"
    start "$by" "$PROG"
    answer_credits
    wait_main
    wait_state "$by: at the start" "Stopped 1"
    for step in "play:Playing 1" "next:Playing 2" "next:Playing 3" "last:Playing 2" "stop:Stopped 2"; do
        button=${step%%:*} expected=${step#*:}
        if [ "$by" = click ]; then
            # shellcheck disable=SC2046
            click $(button_at "$button")
        else
            case $button in
                last) pc previous ;;
                *) pc "$button" ;;
            esac || fail "playerctl $button failed"
        fi
        wait_state "$by: $button" "$expected"
    done
    xdotool key Escape
    sleep 0.7
    xdotool key y
    wait_end "$by: leaving" 10
    [ "$RC" -eq 0 ] || fail "$by: exit code $RC"
    cp "$WORK/$by/playlist.dat" "$WORK/$by.dat"
}

# ---- the media controls press the buttons
run_steps click
run_steps bus
cmp -s "$WORK/click.dat" "$WORK/bus.dat" ||
    fail "the playlist after playerctl differs from the one after the clicks: $(diff "$WORK/click.dat" "$WORK/bus.dat" | tr '\r\n' '  ')"
[ "$(head -n 1 "$WORK/bus.dat" | tr -d '\r')" = 2 ] || fail "the playlist's position is not 2 after the steps"
note "playerctl play, next, next, previous, stop: the same songs and playlist files as the clicks"

# ---- who it is, what it shows, and what the desktop hears
rm -rf "$WORK/names"
start names "$PROG"
answer_credits
wait_main
wait_state "on the bus" "Stopped 1"
playerctl -l 2>/dev/null | grep -qx dravelin || fail "playerctl -l does not list dravelin: $(playerctl -l 2>&1)"
# prop INTERFACE NAME: the property's type and value, as "string \"...\"" or "boolean true"
prop() {
    dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.dravelin /org/mpris/MediaPlayer2 \
        org.freedesktop.DBus.Properties.Get "string:$1" "string:$2" 2>&1 | sed -n 's/^ *variant *//p'
}
[ "$(prop org.mpris.MediaPlayer2 Identity)" = 'string "Dravelin Jukebox"' ] ||
    fail "Identity: $(prop org.mpris.MediaPlayer2 Identity)"
[ "$(prop org.mpris.MediaPlayer2 DesktopEntry)" = "string \"$APP_ID\"" ] ||
    fail "DesktopEntry: $(prop org.mpris.MediaPlayer2 DesktopEntry)"
for p in CanPlay:true CanGoNext:true CanGoPrevious:true CanPause:false CanSeek:false CanControl:true; do
    [ "$(prop org.mpris.MediaPlayer2.Player "${p%%:*}")" = "boolean ${p#*:}" ] ||
        fail "${p%%:*} is $(prop org.mpris.MediaPlayer2.Player "${p%%:*}"), not ${p#*:}"
done
[ "$(prop org.mpris.MediaPlayer2 CanRaise)" = "boolean true" ] || fail "CanRaise is not true"
[ "$(prop org.mpris.MediaPlayer2 CanQuit)" = "boolean false" ] || fail "CanQuit is not false"
playerctl -p dravelin --follow status >"$WORK/follow.txt" 2>/dev/null &
OTHER_PIDS+=($!)
sleep 0.5
# the current song renamed, with a letter beyond ASCII: the title is the
# name as the description line shows it
click $((16 * 34 + 40)) $((16 * 12 + 8))  # Name
sleep 0.5
xdotool key ctrl+x
xdotool type --delay 60 'Caf'
xdotool key eacute
xdotool key Return
sleep 0.5
pc play
wait_state "play" "Playing 1"
[ "$(pc metadata xesam:title)" = "Café" ] || fail "the title is \"$(pc metadata xesam:title)\", not \"Café\""
[ "$(pc metadata mpris:trackid)" = "'/${APP_ID//.//}/song/1'" ] || fail "the track id is $(pc metadata mpris:trackid)"
want=$(song_length "$BUILD_DIR/assets/1.mid")
got=$(pc metadata mpris:length)
[ -n "$want" ] && [ "$got" = "$want" ] || fail "the length of song 1 is \"$got\" µs, its tempo map gives $want"
position=$(pc position)
python3 -c "import sys; p = float(sys.argv[1]); sys.exit(0 if 0 < p < $want / 1e6 else 1)" "$position" ||
    fail "the position while playing is $position s"
pc next
wait_state "next" "Playing 2"
[ "$(pc metadata xesam:title)" = "Song # 2" ] || fail "the title of song 2 is \"$(pc metadata xesam:title)\""
[ "$(pc metadata mpris:length)" = "$(song_length "$BUILD_DIR/assets/2.mid")" ] || fail "the length of song 2"
note "the metadata: Café, 1, $want µs; Song # 2, 2; the position while playing $position s"
pc play-pause
wait_state "play-pause while playing" "Stopped 2"
pc play-pause
wait_state "play-pause while stopped" "Playing 2"
pc stop
wait_state "stop" "Stopped 2"
sleep 0.3
[ "$(tr '\n' ' ' <"$WORK/follow.txt")" = "Stopped Playing Stopped Playing Stopped " ] ||
    fail "the desktop heard: $(tr '\n' ' ' <"$WORK/follow.txt")"
pc volume 0.5
[ "$(pc volume)" = "0.500000" ] || fail "the volume set to 0.5 reads $(pc volume)"
pc volume 2
[ "$(pc volume)" = "1.000000" ] || fail "a volume above 1 reads $(pc volume)"
note "play-pause, stop and the volume; every change heard on the bus"

# ---- the keyboard's media keys
xdotool windowfocus "$MAIN" 2>/dev/null
sleep 0.3
xdotool key XF86AudioNext
wait_state "XF86AudioNext" "Stopped 3"
xdotool key XF86AudioPlay
wait_state "XF86AudioPlay" "Playing 3"
xdotool key XF86AudioNext
wait_state "XF86AudioNext while playing" "Playing 4"
xdotool key XF86AudioPrev
wait_state "XF86AudioPrev" "Playing 3"
xdotool key XF86AudioPlay
wait_state "XF86AudioPlay while playing" "Stopped 3"
xdotool key XF86AudioPlay
wait_state "XF86AudioPlay again" "Playing 3"
xdotool key XF86AudioStop
wait_state "XF86AudioStop" "Stopped 3"
note "XF86AudioNext, Play, Prev and Stop do what Next, Play and Stop, Last and Stop do"

# ---- a second start in the same folder
FIRST=$PROG_PID FIRST_RUN=$RUN
pc play
wait_state "the first copy plays" "Playing 3"
xmessage -geometry 1024x768+0+0 "a window over the jukebox" &
OTHER_PIDS+=($!)
for _ in $(seq 50); do
    xwininfo -root -children | grep -q '"xmessage"' && break
    sleep 0.1
done
sleep 0.3
# the upper of the two windows (xwininfo lists the top one first)
on_top() { xwininfo -root -children | awk '/"xmessage"|"Dravelin Jukebox".* 640x480\+/ { print $1; exit }'; }
MAIN_HEX=$(printf '0x%x' "$MAIN")
[ "$(on_top)" != "$MAIN_HEX" ] || fail "the covering window is not over the jukebox"
before=$(md5sum <"$FIRST_RUN/playlist.dat")
start_ms=$(date +%s%3N)
(cd "$FIRST_RUN" && exec timeout 20 "$PROG" >"$WORK/second.txt" 2>&1)
rc=$?
took=$(($(date +%s%3N) - start_ms))
[ "$rc" -eq 1 ] || fail "the second start ended with $rc, not 1: $(cat "$WORK/second.txt")"
[ "$took" -lt 2000 ] || fail "the second start took $took ms"
[ "$(cat "$WORK/second.txt")" = "dravelin: another jukebox plays from this folder: its window is brought forward" ] ||
    fail "the second start says: $(cat "$WORK/second.txt")"
for _ in $(seq 30); do
    [ "$(on_top)" = "$MAIN_HEX" ] && break
    sleep 0.1
done
[ "$(on_top)" = "$MAIN_HEX" ] || fail "the first copy's window was not brought forward"
kill -0 "$FIRST" 2>/dev/null || fail "the first copy ended"
[ "$(state)" = "Playing 3" ] || fail "the first copy now says $(state)"
[ "$(md5sum <"$FIRST_RUN/playlist.dat")" = "$before" ] || fail "the second start changed the playlist"
note "a second start: exit code 1 in $took ms, nothing shown, the first copy's window brought forward"
xdotool windowfocus "$MAIN" 2>/dev/null
sleep 0.3
xdotool key ctrl+q
wait_end "Ctrl+Q" 10
[ "$RC" -eq 0 ] || fail "Ctrl+Q: exit code $RC"

# ---- without a session bus
NOBUS=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$WORK/nobus-runtime")
mkdir -m 0700 -p "$WORK/nobus-runtime"
RUN=$WORK/nobus
mkdir -p "$RUN"
(cd "$RUN" && exec "${NOBUS[@]}" "$PROG" >"$RUN/output.txt" 2>&1) &
PROG_PID=$!
answer_credits
wait_main
# shellcheck disable=SC2046
click $(button_at play)
sleep 1
xdotool key XF86AudioNext
sleep 1
before=$(md5sum <"$RUN/playlist.dat")
(cd "$RUN" && exec "${NOBUS[@]}" "$PROG" >"$WORK/nobus-second.txt" 2>&1) &
SECOND=$!
OTHER_PIDS+=("$SECOND")
box=
for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --pid "$SECOND" 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "without a bus the second start shows no box: $(cat "$WORK/nobus-second.txt")"
sleep 0.3
[ "$(xdotool search --onlyvisible --pid "$SECOND" 2>/dev/null | wc -l)" -eq 1 ] || fail "the second start shows more than its box"
[ "$(xdotool getwindowname "$box")" = ERROR ] || fail "the second start's window is \"$(xdotool getwindowname "$box")\""
xdotool windowfocus "$box" 2>/dev/null
sleep 0.2
xdotool key Return
for _ in $(seq 50); do kill -0 "$SECOND" 2>/dev/null || break; sleep 0.1; done
wait "$SECOND"
rc=$?
[ "$rc" -eq 1 ] || fail "without a bus the second start ended with $rc"
grep -q '^ERROR: Another jukebox is playing from this folder\.' "$WORK/nobus-second.txt" ||
    fail "without a bus the second start says: $(cat "$WORK/nobus-second.txt")"
[ "$(md5sum <"$RUN/playlist.dat")" = "$before" ] || fail "the second start changed the playlist"
xdotool windowfocus "$(xdotool search --onlyvisible --pid "$PROG_PID" | tail -n 1)" 2>/dev/null
sleep 0.3
xdotool key Escape
sleep 0.7
xdotool key y
wait_end "without a bus: leaving" 10
[ "$RC" -eq 0 ] || fail "without a bus: exit code $RC"
[ "$(head -n 2 "$RUN/playlist.dat" | tr -d '\r' | tr '\n' ' ')" = "2 1,1 " ] ||
    fail "without a bus Play and XF86AudioNext left the playlist at $(head -n 2 "$RUN/playlist.dat" | tr '\r\n' '  ')"
grep -iE 'bus|mpris' "$RUN/output.txt" && fail "without a bus the program spoke of it"
note "without a session bus: no word of it, the media keys work, a second start shows only its box"
exit 0
