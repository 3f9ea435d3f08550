#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# From a Next press to the next song's first sample, with the real program
# logic on the real clock and SDL's dummy driver asking for audio at a sound
# card's pace (bench/next_latency.cpp).
# Usage: next_latency.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
[ -f "$BUILD/dravelin" ] || { echo "next_latency: needs $BUILD/dravelin"; exit 1; }
SDL_AUDIODRIVER=dummy "$BUILD/bench/bench_next_latency" "$BUILD/dravelin"
