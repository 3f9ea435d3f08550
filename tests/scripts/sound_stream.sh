#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The jukebox's sound stream as a sound server lists it: a private
# PulseAudio server of the test's own, with a null sink as its only output.
#  - while a song plays the stream is "Music" of "Dravelin Jukebox", role
#    "music", its icon the installed icon's name (the application ID);
#  - a role the user set for the jukebox stands;
#  - the programs the jukebox starts (the web handler) do not inherit the
#    sound server's settings the jukebox makes for its stream.
#
#   bash sound_stream.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
SRC=$(cd "$2" 2>/dev/null && pwd) || { echo "FAIL: no source folder $2" >&2; exit 1; }
. "$(dirname "$0")/xvfb_lib.bash"
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || fail "$PROG must be built (target dravelin_package)"
for tool in pulseaudio pactl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages pulseaudio, pulseaudio-utils)"
done
APP_ID=$(sed -n 's/^APP_ID=//p' "$SRC/data/identity")
unset SDL_VIDEODRIVER PULSE_PROP
for v in $(env | sed -n 's/^\(PULSE_PROP_[^=]*\)=.*/\1/p'); do unset "$v"; done
export SDL_AUDIODRIVER=pulseaudio
export XDG_RUNTIME_DIR=$WORK/runtime HOME=$WORK/home
mkdir -m 0700 -p "$XDG_RUNTIME_DIR" "$HOME"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse.sock
PULSE_PID=
cleanup() {
    [ -n "$PROG_PID" ] && kill -9 "$PROG_PID" 2>/dev/null
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}

# the sound server: no configuration of the machine's, no session bus, a
# null sink
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse.sock auth-anonymous=1" \
    -L "module-null-sink sink_name=null" >"$WORK/pulse.log" 2>&1 &
PULSE_PID=$!
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    kill -0 "$PULSE_PID" 2>/dev/null || fail "PulseAudio did not start: $(cat "$WORK/pulse.log")"
    sleep 0.1
done
pactl list short sinks 2>/dev/null | grep -q null || fail "the null sink is not there: $(pactl list short sinks 2>&1)"
start_xvfb 1024x768x24

# stream_properties: the properties of the one stream the server plays,
# "key = value" a line, without quotes; waits up to 15 s for it
stream_properties() {
    local props=
    for _ in $(seq 150); do
        props=$(LC_ALL=C pactl list sink-inputs 2>/dev/null | sed -n 's/^\t\t\([a-z._]*\) = "\(.*\)"$/\1 = \2/p')
        [ -n "$props" ] && { echo "$props"; return 0; }
        sleep 0.1
    done
    return 1
}
play_and_list() { # NAME [PROGRAM]: starts the jukebox, presses Play, lists its stream into $WORK/NAME.props
    start "$1" "${2:-$PROG}"
    answer_credits
    wait_main
    click $((16 * 22 + 40)) $((16 * 12 + 8))
    stream_properties >"$WORK/$1.props" || fail "$1: no stream on the sound server while a song plays"
    xdotool key ctrl+q
    wait_end "$1: Ctrl+Q" 10
    [ "$RC" -eq 0 ] || fail "$1: exit code $RC: $(cat "$RUN/output.txt")"
}
has() { grep -qxF "$2" "$WORK/$1.props" || fail "$1: the stream has no $2: $(tr '\n' ';' <"$WORK/$1.props")"; }

play_and_list named
has named "application.name = Dravelin Jukebox"
has named "media.name = Music"
has named "media.role = music"
has named "application.icon_name = $APP_ID"
note "the stream: Music of Dravelin Jukebox, role music, icon $APP_ID"

# a role of the user's own (the environment setting of the sound server's
# client library) stands
cat >"$WORK/as-game" <<EOF
#!/bin/sh
exec env 'PULSE_PROP_media.role=game' "$PROG"
EOF
chmod +x "$WORK/as-game"
play_and_list users "$WORK/as-game"
has users "media.role = game"
has users "media.name = Music"
note "a role the user set stands: game"

# the web handler the credits box starts does not inherit the settings
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
env >"$WORK/xdg-open.env"
EOF
chmod +x "$WORK/bin/xdg-open"
PATH="$WORK/bin:$PATH" start website "$PROG"
wait_window "the credits box" '^Dravelin Jukebox$'
wait_focus "the credits box"
xdotool key Tab
sleep 0.2
xdotool key space
wait_end "Website" 10
[ "$RC" -eq 0 ] || fail "Website: exit code $RC"
[ -s "$WORK/xdg-open.env" ] || fail "the Website button started no web handler"
grep -q '^PULSE_PROP' "$WORK/xdg-open.env" && fail "the web handler inherited $(grep '^PULSE_PROP' "$WORK/xdg-open.env")"
grep -q '^PULSE_SERVER=' "$WORK/xdg-open.env" || fail "the web handler's environment is not the jukebox's"
note "the web handler inherits none of the stream's settings"
exit 0
