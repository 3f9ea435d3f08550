#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The whole jukebox on the desktop (bench/desktop.py): memory while playing,
# idle and busy CPU, start-up. REF_PROGRAM (a jukebox build to compare with,
# for example today's main built in a folder of its own) gives the ratios.
# Usage: desktop.sh BUILD_DIR SOURCE_DIR   (REF_PROGRAM=... in the environment)
BUILD=$(cd "$1" && pwd)
[ -x "$BUILD/dravelin" ] || { echo "desktop: needs $BUILD/dravelin"; exit 1; }
exec python3 "$(dirname "$0")/desktop.py" "$BUILD/dravelin" ${REF_PROGRAM:+"$REF_PROGRAM"}
