#!/bin/sh
# From a Next press to the next song started ("play mid"), with the real
# program logic on the real clock (bench/next_latency.cpp). Add the time from
# "play mid" to the first non-silent sample (bench_media_start's
# play_to_sound figure on the dummy driver) for Next to the first sample.
# Usage: next_latency.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
[ -f "$BUILD/dravelin" ] || { echo "next_latency: needs $BUILD/dravelin"; exit 1; }
SDL_AUDIODRIVER=dummy "$BUILD/bench/bench_next_latency" "$BUILD/dravelin"
