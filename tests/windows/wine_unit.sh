#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The headless tests built for Windows, under Wine: the same test programs
# as on Linux (tests/<area>/), cross-built with the program's own code over
# the headless twin and the Windows file service, each run whole; any
# failing test fails this one, and its report is printed. The twin shows
# nothing on a screen, so no display is needed.
#
# Usage: wine_unit.sh BUILD_DIR SOURCE_DIR [WINDOWS_BUILD_DIR]
# BUILD_DIR is the Linux build, whose assets the tests read; the Windows
# tests are built in BUILD_DIR/windows-tests unless given. Exits 77
# (skipped) when the MinGW-w64 compiler, GoogleTest's sources or Wine are
# missing.
BUILD_DIR=$(cd "${1:?usage: wine_unit.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE_DIR=$(cd "${2:?usage: wine_unit.sh BUILD_DIR SOURCE_DIR}" && pwd)
WIN_DIR=${3:-$BUILD_DIR/windows-tests}
JOBS=${WINE_UNIT_JOBS:-6}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "--- $*"; }
skip() {
    echo "SKIPPED: $*"
    exit 77
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    skip "no MinGW-w64 compiler (package g++-mingw-w64-x86-64-posix)"
[ -f /usr/src/googletest/CMakeLists.txt ] || skip "no GoogleTest sources (package googletest)"
WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; })
[ -n "$WINE" ] || skip "no Wine (package wine64)"
WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; })
[ -d "$BUILD_DIR/assets" ] || fail "$BUILD_DIR/assets is not built"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-wine-unit.XXXXXX") || fail "cannot make a temporary folder"
# Wine keeps a prefix of this test's own in the build folder; its server
# ends with the test.
# Of Wine's own messages only its errors are let through: they go with the
# test program's standard error to a file of their own, shown when it fails.
export WINEPREFIX=$BUILD_DIR/wineprefix-unit WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() { [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null; }
cleanup() {
    stop_wine
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$(date +%s)
note "cross-building the Windows tests in $WIN_DIR"
cmake -S "$SOURCE_DIR" -B "$WIN_DIR" -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DDRAVELIN_TESTS=ON -DDRAVELIN_NATIVE_BUILD="$BUILD_DIR" >"$WORK/configure.log" 2>&1 ||
    fail "the Windows tests cannot be configured: $(tail -20 "$WORK/configure.log")"
cmake --build "$WIN_DIR" --target dravelin_windows_tests -j "$JOBS" >"$WORK/build.log" 2>&1 ||
    fail "the Windows tests do not build: $(grep -E 'error|Error' "$WORK/build.log" | head -20)"
built=$(date +%s)
note "built in $((built - start)) s"

mapfile -t PROGRAMS < <(cd "$WIN_DIR/tests" && ls test_*.exe 2>/dev/null | sort)
[ "${#PROGRAMS[@]}" -gt 0 ] || fail "no test programs in $WIN_DIR/tests"

note "starting Wine (the first start makes its prefix)"
source "$SOURCE_DIR/tests/windows/wine_lib.bash"
start_wine "$WORK/wineboot.log" || fail "Wine does not start: $(tail "$WORK/wineboot.log")"

# run_program NAME: runs one test program from its folder; its report is
# WORK/NAME.log, its standard error (and Wine's) WORK/NAME.err, its exit
# code WORK/NAME.rc.
run_program() {
    local name=$1
    (cd "$WIN_DIR/tests" && timeout 600 "$WINE" "./$name" --gtest_color=no >"$WORK/$name.out" 2>"$WORK/$name.err")
    echo $? >"$WORK/$name.rc"
    tr -d '\r' <"$WORK/$name.out" >"$WORK/$name.log"
}
export -f run_program
export WINE WIN_DIR WORK
note "running ${#PROGRAMS[@]} test programs, up to 4 at once"
printf '%s\n' "${PROGRAMS[@]}" | xargs -P 4 -I{} bash -c 'run_program {}'

failed=0
for name in "${PROGRAMS[@]}"; do
    rc=$(cat "$WORK/$name.rc" 2>/dev/null || echo "none")
    summary=$(grep -E '^\[ +(PASSED|SKIPPED|FAILED) +\] [0-9]+ test' "$WORK/$name.log" | tr '\n' ' ')
    echo "$name: exit $rc; $summary"
    if [ "$rc" != 0 ] || ! grep -qE '^\[  PASSED  \] [0-9]+ test' "$WORK/$name.log"; then
        failed=1
        echo "---- $name: the failures" >&2
        # each failure's report: from the run line of a failing test to its end
        awk '/^\[ RUN      \]/ { buf = "" } { buf = buf $0 "\n" }
             /^\[  FAILED  \] [A-Za-z_0-9]+\.[A-Za-z_0-9\/]+ \(/ { printf "%s", buf; buf = "" }' "$WORK/$name.log" >&2
        [ "$rc" = 0 ] || tail -30 "$WORK/$name.log" >&2
        if [ -s "$WORK/$name.err" ]; then
            echo "---- $name: its standard error, with Wine's errors (the last 40 lines)" >&2
            tr -d '\r' <"$WORK/$name.err" | tail -40 >&2
        fi
    fi
done
# what Windows skips, and why
grep -h -A1 ': Skipped$' "$WORK"/*.log | grep -E '^not on Windows' | sort | uniq -c | sed 's/^/skipped: /'
note "ran in $(($(date +%s) - built)) s"
[ "$failed" = 0 ] || fail "tests failed under Wine"
echo "PASS: the headless tests under Wine"
