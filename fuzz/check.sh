#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The fuzz targets build and run: each target, built with clang in
# BUILD_DIR/fuzz-check, runs a short fixed count from its seed corpus.
# Long runs are `make fuzz-long`. Exits 77 (skipped) without clang.
#   bash fuzz/check.sh BUILD_DIR SOURCE_DIR
BUILD_DIR=$(cd "${1:?usage: check.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE_DIR=$(cd "${2:?usage: check.sh BUILD_DIR SOURCE_DIR}" && pwd)
command -v clang++ >/dev/null || { echo "SKIPPED: no clang (package clang)"; exit 77; }
OUT=$BUILD_DIR/fuzz-check
CC=clang CXX=clang++ cmake -S "$SOURCE_DIR" -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRAVELIN_FUZZ=ON -DDRAVELIN_TESTS=OFF -DDRAVELIN_BENCH=OFF >"$OUT.configure.log" 2>&1 ||
    { tail -20 "$OUT.configure.log"; echo "FAIL: the fuzz build cannot be configured"; exit 1; }
cmake --build "$OUT" -j 4 --target fuzz_targets >"$OUT.build.log" 2>&1 ||
    { grep -E "error|Error" "$OUT.build.log" | head -20; echo "FAIL: the fuzz targets do not build"; exit 1; }
sh "$SOURCE_DIR/fuzz/run.sh" "$OUT" 2000
