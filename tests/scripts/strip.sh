#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program file carries its internal files after the end of its ELF image,
# and strip drops them. The installed program file is stripped before they
# are appended; stripping it again must lead to the jukebox's own clear
# report, "Contains No Internal Files!" in an ERROR message box, and exit
# code 1, never to a crash. Run under its own Xvfb, since the report comes
# once the credits box has been answered.
#
#   bash strip.sh BUILD_DIR SOURCE_DIR
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/x11.bash"

[ $# -ge 1 ] || fail "usage: bash strip.sh BUILD_DIR SOURCE_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
PROGRAM=$BUILD/dist/dravelin
[ -x "$PROGRAM" ] || fail "$PROGRAM is missing (target dravelin_dist)"
for tool in strip Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-strip.XXXXXX") || fail "cannot make a temporary folder"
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

cp "$PROGRAM" "$WORK/dravelin"
strip "$WORK/dravelin" || fail "strip failed"
[ "$(tail -c 4 "$WORK/dravelin" | tr -d '\0')" = ZokI ] && fail "strip kept the internal files: this test no longer shows anything"
note "strip took $(( $(stat -c %s "$PROGRAM") - $(stat -c %s "$WORK/dravelin") )) bytes of internal files off a copy"

start_xvfb
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

mkdir -p "$WORK/run"
(cd "$WORK/run" && exec "$WORK/dravelin" >"$WORK/app.log" 2>&1) &
APP_PID=$!
start_jukebox
wait_for "the ERROR message box" window_named ERROR
grep -q 'Contains No Internal Files!' "$WORK/app.log" || fail "the report does not say \"Contains No Internal Files!\": $(cat "$WORK/app.log")"
answer_box "$(window_named ERROR)"
wait "$APP_PID"
rc=$?
APP_PID=
[ "$rc" = 1 ] || fail "the stripped program ended with $rc, not 1: $(cat "$WORK/app.log")"
[ -z "$(ls -A "$WORK/run")" ] || fail "the stripped program left files behind: $(ls -A "$WORK/run")"
note "the stripped copy reports \"Contains No Internal Files!\" and ends with 1"
echo "strip: all passed"
