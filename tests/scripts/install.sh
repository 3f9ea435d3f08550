#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The installed jukebox: `cmake --install` into a staging root and into a
# prefix of its own; every file in its place, the menu entry, AppStream data
# and manual page valid, the icons drawn; the dravelin starter making and
# entering the user's playlist folder (with a stand-in program file that
# reports where it was started); and the real jukebox started through the
# starter under its own Xvfb, keeping its playlist in that folder.
#
#   bash install.sh BUILD_DIR SOURCE_DIR
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*"; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/x11.bash"

[ $# -ge 2 ] || fail "usage: bash install.sh BUILD_DIR SOURCE_DIR"
BUILD=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
for tool in cmake desktop-file-validate appstreamcli identify convert man Xvfb xdotool xwininfo xprop od; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (make test installs desktop-file-utils, appstream, imagemagick, man-db, xvfb, xdotool, x11-utils)"
done
[ -x "$BUILD/dist/dravelin" ] || fail "$BUILD/dist/dravelin is missing (target dravelin_dist)"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-install.XXXXXX") || fail "cannot make a temporary folder"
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

ID=$(sed -n 's/^APP_ID=//p' "$2/data/identity")
[ -n "$ID" ] || fail "data/identity gives no APP_ID"

# ---- a staged system installation: DESTDIR and prefix /usr
DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log" 2>&1 ||
    fail "cmake --install into a staging root failed: $(cat "$WORK/install.log")"
ROOT=$WORK/root/usr
expected="bin/dravelin
bin/dravelin-list
bin/dravelin-pack
libexec/dravelin/dravelin
libexec/dravelin/tools/dravelin-bare
libexec/dravelin/tools/dravelin-list
libexec/dravelin/tools/dravelin-pack
libexec/dravelin/tools/pkzip
share/dravelin/pelmora.bmp
share/dravelin/shing.wav
share/dravelin/click.wav
share/dravelin/system.bmp
share/dravelin/1.mid
share/dravelin/2.mid
share/dravelin/3.mid
share/dravelin/4.mid
share/dravelin/5.mid
share/dravelin/6.mid
share/dravelin/7.mid
share/dravelin/8.mid
share/dravelin/9.mid
share/dravelin/10.mid
share/dravelin/11.mid
share/dravelin/12.mid
share/dravelin/13.mid
share/dravelin/14.mid
share/dravelin/15.mid
share/dravelin/16.mid
share/dravelin/17.mid
share/dravelin/18.mid
share/dravelin/19.mid
share/dravelin/20.mid
share/dravelin/21.mid
share/dravelin/22.mid
share/dravelin/23.mid
share/dravelin/24.mid
share/dravelin/25.mid
share/dravelin/26.mid
share/dravelin/27.mid
share/dravelin/28.mid
share/dravelin/29.mid
share/dravelin/30.mid
share/dravelin/31.mid
share/dravelin/32.mid
share/dravelin/33.mid
share/dravelin/34.mid
share/dravelin/35.mid
share/applications/$ID.desktop
share/doc/dravelin/CREDITS
share/doc/dravelin/LICENSE
share/doc/dravelin/README.md
share/icons/hicolor/128x128/apps/$ID.png
share/icons/hicolor/16x16/apps/$ID.png
share/icons/hicolor/256x256/apps/$ID.png
share/icons/hicolor/32x32/apps/$ID.png
share/icons/hicolor/48x48/apps/$ID.png
share/icons/hicolor/64x64/apps/$ID.png
share/man/man1/dravelin-list.1.gz
share/man/man1/dravelin-pack.1.gz
share/man/man1/dravelin.1.gz
share/metainfo/$ID.metainfo.xml"
got=$(cd "$ROOT" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] ||
    fail "the staged installation holds other files than expected:$(diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$got"))"
for f in bin/dravelin libexec/dravelin/dravelin libexec/dravelin/tools/dravelin-bare libexec/dravelin/tools/dravelin-list \
         libexec/dravelin/tools/dravelin-pack libexec/dravelin/tools/pkzip; do
    [ "$(stat -c %a "$ROOT/$f")" = 755 ] || fail "$f has mode $(stat -c %a "$ROOT/$f"), not 755"
done
for f in $(printf '%s\n' "$expected" | grep -v -e '^bin/' -e '^libexec/' -e '/dravelin-pack\.1\.gz$' -e '/dravelin-list\.1\.gz$'); do
    [ "$(stat -c %a "$ROOT/$f")" = 644 ] || fail "$f has mode $(stat -c %a "$ROOT/$f"), not 644"
done
for command in dravelin-pack dravelin-list; do
    [ "$(readlink "$ROOT/bin/$command")" = ../libexec/dravelin/tools/$command ] ||
        fail "bin/$command is not a link to libexec/dravelin/tools/$command"
    [ "$(readlink "$ROOT/share/man/man1/$command.1.gz")" = dravelin.1.gz ] ||
        fail "the manual page of $command is not a link to dravelin(1)"
done
for name in pelmora.bmp system.bmp shing.wav click.wav 1.mid 35.mid; do
    cmp -s "$ROOT/share/dravelin/$name" "$BUILD/assets/$name" || fail "share/dravelin/$name is not the build's asset"
done
cmp -s "$ROOT/share/doc/dravelin/LICENSE" "$2/LICENSE" || fail "the installed LICENSE is not the project's"
for work in OpenMSX Lat15-VGA8 "Terminus Font"; do
    grep -q "$work" "$ROOT/share/doc/dravelin/CREDITS" || fail "the installed CREDITS do not name $work"
done
note "the staged installation holds the $(printf '%s\n' "$expected" | wc -l) expected files"

# The program file: its symbols stripped before the internal files were
# appended, and those files intact behind the ELF image.
PROGRAM=$ROOT/libexec/dravelin/dravelin
[ "$(tail -c 4 "$PROGRAM" | tr -d '\0')" = ZokI ] || fail "the installed program file does not end in its internal file container"
if command -v readelf >/dev/null; then
    readelf -S "$PROGRAM" | grep -q -e '\.symtab' -e '\.debug_' && fail "the installed program file still holds symbols"
fi
(cd "$WORK" && cp "$PROGRAM" pelmora.exe &&
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$BUILD/dravelin-list" </dev/null >"$WORK/list.txt" 2>&1) ||
    fail "the listing program cannot read the installed program file: $(cat "$WORK/list.txt")"
listed=$(grep -c -E '^[a-z0-9_]+\.(mdz|bpz|wvz)$' "$WORK/list.txt")
[ "$listed" = 39 ] || fail "the installed program file lists $listed internal files, not 39"
rm -f "$WORK/pelmora.exe"
note "the program file is stripped and carries its 39 internal files"

# ---- menu entry, AppStream data, manual page
desktop-file-validate "$ROOT/share/applications/$ID.desktop" >"$WORK/v.txt" 2>&1 ||
    fail "desktop-file-validate: $(cat "$WORK/v.txt")"
[ -s "$WORK/v.txt" ] && fail "desktop-file-validate warns: $(cat "$WORK/v.txt")"
grep -qx 'Exec=/usr/bin/dravelin' "$ROOT/share/applications/$ID.desktop" ||
    fail "the menu entry does not start /usr/bin/dravelin: $(grep Exec "$ROOT/share/applications/$ID.desktop")"
grep -qx "Icon=$ID" "$ROOT/share/applications/$ID.desktop" || fail "the menu entry does not name the icon $ID"
appstreamcli validate --no-net "$ROOT/share/metainfo/$ID.metainfo.xml" >"$WORK/v.txt" 2>&1 ||
    fail "appstreamcli validate: $(cat "$WORK/v.txt")"
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$ROOT/share/metainfo/$ID.metainfo.xml" ||
    fail "the AppStream data does not launch $ID.desktop"
[ "$(gzip -dc "$ROOT/share/man/man1/dravelin.1.gz" | head -c 2)" = '.\' ] || fail "the manual page is not compressed roff"
MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$ROOT/share/man/man1/dravelin.1.gz" >"$WORK/man.txt" 2>"$WORK/man.err" ||
    fail "man cannot show the manual page: $(cat "$WORK/man.err")"
[ -s "$WORK/man.err" ] && fail "the manual page has faults: $(cat "$WORK/man.err")"
grep -q 'dravelin, dravelin-pack, dravelin-list - a self-contained MIDI jukebox' "$WORK/man.txt" || fail "the manual page has no NAME line"
note "desktop-file-validate, appstreamcli validate and man accept the files"

# ---- icons: each of its size, with transparent corners around the navy disc
for size in 16 32 48 64 128 256; do
    png=$ROOT/share/icons/hicolor/${size}x$size/apps/$ID.png
    info=$(identify -format '%m %w %h %[channels]' "$png" 2>&1) || fail "the ${size}px icon is no picture: $info"
    case "$info" in "PNG $size $size srgba"*) ;; *) fail "the ${size}px icon is \"$info\", not a ${size}x$size RGBA PNG" ;; esac
    corner=$(convert "$png" -format '%[fx:int(255*p{0,0}.a)]' info:)
    [ "$corner" = 0 ] || fail "the ${size}px icon's corner is not transparent (alpha $corner)"
    middle=$(convert "$png" -format '%[fx:int(255*p{w*0.3,h*0.45}.r)],%[fx:int(255*p{w*0.3,h*0.45}.g)],%[fx:int(255*p{w*0.3,h*0.45}.b)],%[fx:int(255*p{w*0.3,h*0.45}.a)]' info:)
    [ "$middle" = "0,0,128,255" ] || fail "the ${size}px icon is not navy inside its disc: $middle"
done
note "the icons are RGBA PNGs of 16 to 256 pixels"

# ---- an installation under a prefix of its own: the menu entry starts it there
cmake --install "$BUILD" --prefix "$WORK/opt" >"$WORK/install2.log" 2>&1 ||
    fail "cmake --install --prefix failed: $(cat "$WORK/install2.log")"
grep -qx "Exec=$WORK/opt/bin/dravelin" "$WORK/opt/share/applications/$ID.desktop" ||
    fail "the menu entry of a --prefix installation does not start its own starter"
note "an installation under $WORK/opt starts $WORK/opt/bin/dravelin"

# ---- the starter, with a stand-in program file
STAND=$WORK/stand
cp -a "$WORK/opt" "$STAND"
cat >"$STAND/libexec/dravelin/dravelin" <<'EOF'
#!/bin/sh
{ pwd; printf 'arg=%s\n' "$@"; } >"$REPORT"
EOF
chmod 755 "$STAND/libexec/dravelin/dravelin"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY

# run_starter NAME [VAR=VALUE...]: starts the stand-in installation's starter
# from an unrelated folder with a clean environment; sets RC.
run_starter() {
    local name=$1
    shift
    mkdir -p "$WORK/elsewhere"
    REPORT=$WORK/$name.report
    rm -f "$REPORT"
    (cd "$WORK/elsewhere" && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy REPORT="$REPORT" "$@" \
        "$STAND/bin/dravelin" one "two words" >"$WORK/$name.out" 2>&1)
    RC=$?
}

# expect_started NAME FOLDER: the stand-in ran in FOLDER with both arguments
expect_started() {
    [ "$RC" = 0 ] || fail "$1: the starter ended with $RC: $(cat "$WORK/$1.out")"
    [ -f "$REPORT" ] || fail "$1: the program file was not started"
    [ "$(cat "$REPORT")" = "$(printf '%s\narg=one\narg=two words' "$2")" ] ||
        fail "$1: the program file was started as $(tr '\n' ' ' <"$REPORT"), not in $2 with its two arguments"
}

# expect_refused NAME TEXT: the starter ended with 1 and a message holding TEXT
expect_refused() {
    [ "$RC" = 1 ] || fail "$1: the starter ended with $RC, not 1"
    [ -e "$REPORT" ] && fail "$1: the program file was started anyway"
    grep -q "$2" "$WORK/$1.out" || fail "$1: the message does not say \"$2\": $(cat "$WORK/$1.out")"
}

H=$WORK/home1
mkdir -p "$H"
run_starter first-start HOME="$H"
expect_started first-start "$H/.local/state/dravelin"
for d in .local .local/state .local/state/dravelin; do
    [ "$(stat -c %a "$H/$d")" = 700 ] || fail "first start: $H/$d was made with mode $(stat -c %a "$H/$d"), not 700"
done
note "a first start makes ~/.local/state/dravelin with mode 0700 and runs the program file there"

chmod 750 "$H/.local/state/dravelin"
run_starter second-start HOME="$H" XDG_STATE_HOME=""
expect_started second-start "$H/.local/state/dravelin"
[ "$(stat -c %a "$H/.local/state/dravelin")" = 750 ] || fail "a later start changed the folder's mode"
note "a later start leaves the folder's mode alone; an empty XDG_STATE_HOME is the default"

chmod 777 "$H/.local/state/dravelin"
run_starter shared-mode HOME="$H"
expect_started shared-mode "$H/.local/state/dravelin"
[ "$(stat -c %a "$H/.local/state/dravelin")" = 700 ] ||
    fail "a playlist folder others may write in was left with mode $(stat -c %a "$H/.local/state/dravelin")"
note "a playlist folder of the user's that others may write in is made 0700"
if [ "$(id -u)" = 0 ]; then
    # another user's folder, named directly or through a link of the user's
    mkdir -p "$WORK/theirs/dravelin" "$WORK/linked"
    chown 65534:65534 "$WORK/theirs/dravelin"
    chmod 755 "$WORK/theirs/dravelin"
    ln -s "$WORK/theirs/dravelin" "$WORK/linked/dravelin"
    for base in theirs linked; do
        run_starter "$base" HOME="$H" XDG_STATE_HOME="$WORK/$base"
        expect_refused "$base" "$WORK/$base/dravelin belongs to another user"
        grep -q "Move it out of the way" "$WORK/$base.out" || fail "$base: the message does not say how to mend it"
    done
    [ "$(stat -c %a "$WORK/theirs/dravelin")" = 755 ] || fail "the starter changed another user's folder"
    note "a playlist folder of another user is refused with a message that says how to mend it"
fi

run_starter xdg HOME="$H" XDG_STATE_HOME="$WORK/xdg state/"
expect_started xdg "$WORK/xdg state/dravelin"
run_starter relative HOME="$H" XDG_STATE_HOME="relative/state"
expect_started relative "$H/.local/state/dravelin"
[ -e "$WORK/elsewhere/relative" ] && fail "a relative XDG_STATE_HOME made a folder in the current one"
note "XDG_STATE_HOME is used when it is an absolute path, ignored otherwise"

H2=$WORK/home2
mkdir -p "$H2/.local"
: >"$H2/.local/state"
run_starter blocked HOME="$H2"
expect_refused blocked "$H2/.local/state is not a folder"
run_starter no-home XDG_STATE_HOME="$WORK/xdg2"
expect_started no-home "$WORK/xdg2/dravelin"
if [ "$(id -u)" != 0 ]; then
    mkdir -p "$WORK/ro/dravelin" && chmod 500 "$WORK/ro/dravelin"
    run_starter read-only XDG_STATE_HOME="$WORK/ro"
    expect_refused read-only "is not writable"
    chmod 700 "$WORK/ro/dravelin"
fi
mv "$STAND/libexec/dravelin/dravelin" "$STAND/libexec/dravelin/moved"
run_starter missing HOME="$H"
expect_refused missing "program file $STAND/libexec/dravelin/dravelin cannot be run"
note "a file in the way, or a missing program file, stops the starter with 1 and a message"

# ---- the real jukebox through the starter, on a virtual screen
start_xvfb
unset SDL_VIDEODRIVER

# A failing start shows its message on the desktop, not only on standard error
(cd "$WORK/elsewhere" && exec env HOME="$H2" XDG_STATE_HOME= "$WORK/opt/bin/dravelin" >"$WORK/app.log" 2>&1) &
APP_PID=$!
wait_for "the starter's message box (are the X fonts, xfonts-base, installed?)" window_named "Dravelin Jukebox"
answer_box "$(window_named "Dravelin Jukebox")"
wait "$APP_PID"
rc=$?
APP_PID=
[ "$rc" = 1 ] || fail "a failing start ended with $rc after its message box, not 1"
note "a failing start shows its message in a box on the desktop"

H4=$WORK/home4
mkdir -p "$H4" "$WORK/desktop-folder"
(cd "$WORK/desktop-folder" && exec env HOME="$H4" XDG_STATE_HOME= "$WORK/opt/bin/dravelin" >"$WORK/app.log" 2>&1) &
APP_PID=$!
start_jukebox
wait_for "the main window" main_window
# the 32-pixel menu icon is the window's own icon, pixel for pixel (ARGB)
xprop -id "$(main_window)" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' >"$WORK/window-icon.txt"
convert "$ROOT/share/icons/hicolor/32x32/apps/$ID.png" rgba:- | od -An -v -tu1 -w4 |
    awk 'BEGIN { print 32; print 32 } { printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3 }' >"$WORK/menu-icon.txt"
cmp -s "$WORK/window-icon.txt" "$WORK/menu-icon.txt" ||
    fail "the 32-pixel menu icon differs from the window's icon ($(head -c 60 "$WORK/window-icon.txt" | tr '\n' ' ')...)"
note "the 32-pixel menu icon is the window's icon"
# the window's class is the application ID, the menu entry's StartupWMClass
class=$(xprop -id "$(main_window)" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$ID\", \"$ID\"" ] || fail "the window's class is not the application ID $ID: $class"
grep -qx "StartupWMClass=$ID" "$ROOT/share/applications/$ID.desktop" || fail "the menu entry has no StartupWMClass=$ID"
note "the window's class is $ID, as the menu entry's StartupWMClass says"
sleep 0.5
leave_jukebox
STATE=$H4/.local/state/dravelin
for f in playlist.dat playname.dat; do
    [ -f "$STATE/$f" ] || fail "$f is not in the playlist folder $STATE: $(ls -A "$STATE" 2>&1)"
    [ "$(grep -c $'\r$' "$STATE/$f")" = "$(wc -l <"$STATE/$f")" ] || fail "$f does not have CR LF lines"
done
[ "$(sed -n 2p "$STATE/playname.dat")" = "$(printf 'Song # 2\r')" ] || fail "playname.dat does not hold the default names"
left=$(ls -A "$WORK/desktop-folder")
[ -z "$left" ] || fail "the jukebox wrote into the folder it was started from: $left"
note "started through the starter, the jukebox keeps its playlist in $STATE"
echo "install: all passed"
