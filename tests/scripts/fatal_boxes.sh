#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every fatal report of the real program under X: the program's own box,
# titled "ERROR", drawn with its text; Enter, Escape or a click on OK closes
# it and the program ends with exit code 1 (never an abort). The cases: the
# program without its internal files, a program file gone while it runs, a
# playlist that ends too soon (062) and one with a field that is no number
# (047). The box's font is built into the program: it reads no console font.
#
#   bash fatal_boxes.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
. "$(dirname "$0")/xvfb_lib.bash"
BARE=$BUILD_DIR/dravelin-bare
PACKED=$BUILD_DIR/dravelin
[ -x "$BARE" ] && [ -x "$PACKED" ] || fail "$BARE and $PACKED must be built"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
mkdir -p "$BUILD_DIR/screenshots"

! grep -q consolefonts "$BARE" || fail "the program still names a console font file: the boxes must not read one"

start_xvfb 1024x768x24

# playlist files: the default ones, then damaged
write_playlist() {
    { printf '1\r\n'; for n in $(seq 35); do printf '%s,0\r\n' "$n"; done; } >"$1/playlist.dat"
    { for n in $(seq 35); do printf 'Song # %s\r\n' "$n"; done; } >"$1/playname.dat"
}

# fatal NAME PROGRAM ANSWER TEXT...: the credits box is answered, the ERROR
# box must come with the texts in the program's output, and ANSWER (Return,
# Escape or click) must end the program with 1.
fatal() {
    local name=$1 prog=$2 answer=$3
    shift 3
    [ -n "${PREPARE:-}" ] && $PREPARE "$WORK/$name"
    start "$name" "$prog"
    wait_window "$name: the credits box" '^Dravelin Jukebox$'
    [ -n "${WHILE_CREDITS:-}" ] && $WHILE_CREDITS
    answer_credits
    wait_window "$name: the error box" '^ERROR$'
    local box=$WIN
    wait_focus "$name: the error box"
    read -r bx by bw bh <<<"$(geometry "$box")"
    import -window root "$WORK/screen.png" || fail "import could not take a screenshot"
    convert "$WORK/screen.png" -crop "${bw}x${bh}+${bx}+${by}" +repage "$BUILD_DIR/screenshots/fatal-$name.png"
    local dx=$((bx - (1024 - bw) / 2)) dy=$((by - (768 - bh) / 2))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "$name: the box at ($bx, $by) is not centred"
    local dark
    dark=$(convert "$BUILD_DIR/screenshots/fatal-$name.png" -crop "$((bw - 70))x$((bh - 70))+60+25" +repage \
        -threshold 25% -negate -format '%[fx:round(mean*w*h)]' info:)
    [ "${dark:-0}" -ge 150 ] || fail "$name: the box shows no text ($dark dark pixels)"
    local red
    red=$(convert "$BUILD_DIR/screenshots/fatal-$name.png" -crop 40x40+10+25 +repage -fx 'r>0.5&&g<0.4&&b<0.4' \
        -format '%[fx:round(mean*w*h)]' info:)
    [ "${red:-0}" -ge 100 ] || fail "$name: the box has no red stop sign ($red red pixels)"
    case $answer in
        click) xdotool mousemove --window "$box" $((bw / 2)) $((bh - 28)) click 1 ;;
        *) xdotool key "$answer" ;;
    esac
    wait_end "$name" 10
    [ "$RC" -eq 1 ] || fail "$name: exit code $RC, not 1: $(cat "$RUN/output.txt")"
    grep -q 'terminate called' "$RUN/output.txt" && fail "$name: the program aborted: $(cat "$RUN/output.txt")"
    for text in "$@"; do
        grep -qF -- "$text" "$RUN/output.txt" || fail "$name: the report lacks \"$text\": $(cat "$RUN/output.txt")"
    done
    note "$name: the box, then $answer ends the program with 1"
}

fatal no-internal-files "$BARE" Return "Contains No Internal Files!"

cp "$PACKED" "$WORK/gone-program"
remove_program() { rm -f "$WORK/gone-program"; }
WHILE_CREDITS=remove_program fatal program-gone "$WORK/gone-program" Escape "has not been compiled yet!"

ends_too_soon() { mkdir -p "$1" && write_playlist "$1" && head -n 10 "$1/playlist.dat" >"$1/p" && mv "$1/p" "$1/playlist.dat"; }
PREPARE=ends_too_soon fatal playlist-062 "$PACKED" click "062" "ends too soon"

not_a_number() { mkdir -p "$1" && write_playlist "$1" && sed -i '5s/.*/abc,0\r/' "$1/playlist.dat"; }
PREPARE=not_a_number fatal playlist-047 "$PACKED" Return "047" "not a number"

echo "fatal boxes: all passed"
