#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A jukebox of one's own, made from the installed Debian package the way its
# README and manual page show: the package (from package.sh) unpacked into
# a staging root with dpkg -x, its default folder copied, a song replaced,
# dravelin-pack and dravelin-list run there, and the result started under
# its own Xvfb, where Play must sound the replaced song. The packaging run's
# text window (its standard output) must hold the program's own lines only:
# the batch runs hidden, while a failing batch is still reported.
#
#   bash own_jukebox.sh BUILD_DIR SOURCE_DIR
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/x11.bash"

[ $# -ge 2 ] || fail "usage: bash own_jukebox.sh BUILD_DIR SOURCE_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
DEB=$BUILD/package/dravelin_3.0_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || fail "$DEB is missing (the test script_package makes it)"
for tool in dpkg-deb Xvfb xdotool xwininfo sox fluidsynth; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (make test installs the test packages)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-own.XXXXXX") || fail "cannot make a temporary folder"
XVFB_PID=
APP_PID=
cleanup() {
    [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg -x $DEB failed"
export PATH=$ROOT/usr/bin:/usr/bin:/bin
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER DISPLAY WAYLAND_DISPLAY

# song.mid: one note (A5) held for 30 s on the ocarina, an instrument of
# nearly one partial
song_mid() {
    printf 'MThd\0\0\0\6\0\1\0\1\1\340'
    printf 'MTrk\0\0\0\21'
    printf '\0\300\117\0\220\121\144\201\341\0\200\121\0\0\377\57\0'
}

# the way of the README: copy the default folder and the bare program file,
# replace song 1, pack, list
MINE=$WORK/my-jukebox
cp -r "$ROOT/usr/share/dravelin" "$MINE" || fail "cannot copy the default folder"
[ "$(ls "$MINE" | wc -l)" = 39 ] || fail "the default folder holds $(ls "$MINE" | wc -l) files, not the 39 assets"
cp "$ROOT/usr/libexec/dravelin/tools/dravelin-bare" "$MINE/pelmora.exe"
song_mid >"$MINE/1.mid"
(cd "$MINE" && dravelin-pack </dev/null >"$WORK/pack.out" 2>"$WORK/pack.err")
rc=$?
[ "$rc" = 0 ] || fail "dravelin-pack ended with $rc: $(cat "$WORK/pack.err")"
[ -s "$WORK/pack.err" ] && fail "dravelin-pack said on standard error: $(cat "$WORK/pack.err")"

# the text window: the credits box's 7 lines, then the batch file's 39
# lines, the pauses and the 39 archive names, nothing of pkzip's
names="pelmora.bmp shing.wav click.wav system.bmp $(seq -f '%g.mid' 1 35 | tr '\n' ' ')"
{
    for n in $names; do echo "pkzip -ex ${n%??}${n: -1}z $n"; done
    echo "Ready for batch !"
    echo "Ready for inclusion !"
    for n in $names; do echo "${n%??}${n: -1}z"; done
    echo "complete !"
} >"$WORK/expected.out"
grep -q Deflating "$WORK/pack.out" && fail "pkzip's own output shows in the text window: $(grep -m 3 Deflating "$WORK/pack.out")"
head -n 7 "$WORK/pack.out" | grep -q '^Written by ' && head -n 7 "$WORK/pack.out" | grep -q '^\[1\] Dravelin Jukebox' ||
    fail "the text window does not start with the credits box: $(head -n 7 "$WORK/pack.out")"
diff <(tail -n +8 "$WORK/pack.out") "$WORK/expected.out" >"$WORK/diff.txt" ||
    fail "the packaging run's text window holds other lines than the program's own:
$(cat "$WORK/diff.txt")"
note "the text window shows only the program's $(wc -l <"$WORK/pack.out") own lines; \"Ready for batch !\" is followed by \"Ready for inclusion !\""

(cd "$MINE" && dravelin-list </dev/null >"$WORK/list.out" 2>&1) || fail "dravelin-list failed: $(cat "$WORK/list.out")"
[ "$(grep -c -E '^[a-z0-9_]+\.(mdz|bpz|wvz)$' "$WORK/list.out")" = 39 ] ||
    fail "dravelin-list does not list the 39 internal files: $(cat "$WORK/list.out")"
[ "$(grep -m 1 -E '\.(mdz|bpz|wvz)$' "$WORK/list.out")" = 35.mdz ] || fail "dravelin-list does not list the last-appended file first"
note "dravelin-list lists the 39 internal files of the new pelmora.exe"

# ---- a failing batch is still told, and the program file is left alone
BAD=$WORK/bad
cp -r "$ROOT/usr/share/dravelin" "$BAD"
cp "$ROOT/usr/libexec/dravelin/tools/dravelin-bare" "$BAD/pelmora.exe"
rm "$BAD/7.mid" && mkdir "$BAD/7.mid"
(cd "$BAD" && dravelin-pack </dev/null >"$WORK/bad.out" 2>"$WORK/bad.err")
rc=$?
[ "$rc" = 1 ] || fail "a failing batch ended the packaging run with $rc, not 1"
grep -q '^pkzip: 7.mid is not a plain file$' "$WORK/bad.err" || fail "pkzip's failure is not reported: $(cat "$WORK/bad.err")"
grep -q '7.mdz' "$WORK/bad.err" || fail "the missing archive is not reported: $(cat "$WORK/bad.err")"
grep -q Deflating "$WORK/bad.out" "$WORK/bad.err" && fail "pkzip's own output shows in a failing run"
cmp -s "$BAD/pelmora.exe" "$ROOT/usr/libexec/dravelin/tools/dravelin-bare" || fail "a failing packaging run changed pelmora.exe"
note "a failing pkzip is reported on standard error (\"$(head -n 1 "$WORK/bad.err")\"); pelmora.exe is untouched"

# ---- the result, moved away from its folder and started as a user would
mkdir -p "$WORK/elsewhere"
mv "$MINE/pelmora.exe" "$WORK/elsewhere/my-jukebox"
start_xvfb
AUDIO=$WORK/out.raw
(cd "$WORK/elsewhere" && exec env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$AUDIO" ./my-jukebox >"$WORK/app.log" 2>&1) &
APP_PID=$!
start_jukebox
wait_for "the main window" main_window
MAIN=$(main_window)
read -r mx my <<<"$(xwininfo -id "$MAIN" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')"
bytes() { stat -c %s "$AUDIO" 2>/dev/null || echo 0; }
wait_for "the sound output" test "$(bytes)" -gt 0
# Play: column 22, row 12 of the 16-pixel grid, inside the one-pixel border
xdotool mousemove $((mx + 1 + 16 * 22 + 40)) $((my + 1 + 16 * 12 + 8))
xdotool mousedown 1 mouseup 1
start=$(bytes)
# 3 s of sound after the press (44,100 frames of 4 bytes a second)
want=$((start + 3 * 176400))
for _ in $(seq 300); do
    [ "$(bytes)" -ge "$want" ] && break
    kill -0 "$APP_PID" 2>/dev/null || fail "the jukebox ended: $(cat "$WORK/app.log")"
    sleep 0.1
done
[ "$(bytes)" -ge "$want" ] || fail "the jukebox recorded $(( $(bytes) - start )) bytes of sound in 30 s after Play"
# the last 1.5 s of those: the note held
tail -c +$((want - 264600 + 1)) "$AUDIO" | head -c 264600 >"$WORK/note.raw"
# its strongest frequency, from sox's power spectrum
strongest() {
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat -freq 2>&1 |
        awk 'NF == 2 && $1 + 0 > 0 { if ($2 > m) { m = $2; f = $1 } } END { printf "%.0f\n", f }'
}
level=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/note.raw" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
awk -v l="$level" 'BEGIN { exit !(l > 0.02) }' || fail "the jukebox plays silence after Play (peak $level)"
# the same song through FluidSynth's own player with the same soundfont
song_mid >"$WORK/song.mid"
fluidsynth -q -n -i -T raw -F "$WORK/ref.raw" -r 44100 /usr/share/sounds/sf2/default-GM.sf2 "$WORK/song.mid" \
    >"$WORK/fluidsynth.log" 2>&1 || fail "fluidsynth cannot render the song: $(cat "$WORK/fluidsynth.log")"
tail -c +$((3 * 176400 - 264600 + 1)) "$WORK/ref.raw" | head -c 264600 >"$WORK/ref-note.raw"
got=$(strongest "$WORK/note.raw")
want=$(strongest "$WORK/ref-note.raw")
[ -n "$got" ] && [ -n "$want" ] && [ "$want" -gt 0 ] || fail "no spectrum of the recorded sound ($got) or of FluidSynth's ($want)"
awk -v g="$got" -v w="$want" 'BEGIN { d = g - w; if (d < 0) d = -d; exit !(d <= 25) }' ||
    fail "the jukebox does not play the replaced song: its strongest frequency is $got Hz, the song's $want Hz (peak $level)"
note "the new jukebox, started as ./my-jukebox, plays the replaced song: strongest frequency $got Hz, FluidSynth's $want Hz (peak $level)"
leave_jukebox
echo "own_jukebox: all passed"
