#!/bin/sh
# From a Next press to the next song started, with the real program logic on
# the real clock (bench/next_latency.cpp); the start of a song to its first
# non-silent sample is bench_media_start's figure.
# Usage: next_latency.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
[ -f "$BUILD/dravelin" ] || { echo "next_latency: needs $BUILD/dravelin"; exit 1; }
SDL_AUDIODRIVER=dummy "$BUILD/bench/bench_next_latency" "$BUILD/dravelin"
