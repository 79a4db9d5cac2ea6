#!/bin/sh
# Styling against headless Chromium, in one run on one machine: the benchmark times its own
# parse and cold styling and then has Chromium (Debian's chromium package) time the same sheet
# and tree as a page; without Chromium it says "peer missing".
#
#   benchmarks/css-chromium.sh [build folder, default build/release] [repeats, default 5]
set -e
build="${1:-build/release}"
repeats="${2:-5}"
exec "$build/benchmarks/style_sheet_benchmark" "$repeats"
