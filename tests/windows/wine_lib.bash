# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the Wine tests: making sure the test's Wine prefix is whole.
# Needs WINE, WINESERVER and WINEPREFIX.

# start_wine LOG: starts Wine once, which makes the prefix on the first
# start. A prefix left half-made (a first start cut short) is made afresh,
# once. False when Wine cannot be started; its output is in LOG.
start_wine() {
    local log=$1 try
    for try in 1 2; do
        if timeout 300 "$WINE" cmd /c exit 0 >"$log" 2>&1 &&
            [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
            return 0
        fi
        [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null
        rm -rf "$WINEPREFIX"
    done
    return 1
}
