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
    faust -lang cpp -double -cn "${pair%%:*}" -i "${pair#*:}" -o "$OUT/${pair%%:*}.h"
done
cd "$ROOT"
cmake --preset release -DORVO_FAUST_DIR="$OUT" > /dev/null
cmake --build build/release --target effects_benchmark -j8 > /dev/null
build/release/benchmarks/effects_benchmark "${1:-9}"
