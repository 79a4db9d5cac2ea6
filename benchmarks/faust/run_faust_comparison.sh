#!/bin/bash
# The effects against Faust programs of the same algorithms, in one program and one run.
# Needs faust (Debian: apt-get install faust). Generates the Faust classes into the release
# tree, configures the tree with them and builds and runs effects_benchmark.
#
#   benchmarks/faust/run_faust_comparison.sh [ROUNDS=9]
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build/release/faust
mkdir -p "$OUT"
for pair in "FaustDelay:$HERE/delay.dsp" "FaustEq:$HERE/eq.dsp" "FaustPhaser:$HERE/phaser.dsp" \
            "FaustPolyFilter:$HERE/polyfilter.dsp" "FaustMoog:$HERE/moog.dsp"; do
    # Both precisions, each its own class: the benchmark compares with the faster.
    faust -lang cpp -cn "${pair%%:*}Float" -i "${pair#*:}" -o "$OUT/${pair%%:*}Float.h"
    faust -lang cpp -double -cn "${pair%%:*}Double" -i "${pair#*:}" -o "$OUT/${pair%%:*}Double.h"
done
cd "$ROOT"
cmake --preset release -DORVO_FAUST_DIR="$OUT" > /dev/null
cmake --build build/release --target effects_benchmark -j6 > /dev/null
build/release/benchmarks/effects_benchmark "${1:-9}"
