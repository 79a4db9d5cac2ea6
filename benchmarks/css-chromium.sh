#!/bin/sh
# Styling against headless Chromium, in one run on one machine: the benchmark writes the same
# sheet and tree as a page, times its own parse and cold styling, and then Chromium times the
# same two steps on the page (Debian's chromium package).
#
#   benchmarks/css-chromium.sh [build folder, default build/release] [repeats, default 5]
set -e
build="${1:-build/release}"
repeats="${2:-5}"
page="$(mktemp --suffix=.html)"
trap 'rm -f "$page"' EXIT

"$build/benchmarks/style_sheet_benchmark" "$repeats" --html "$page"
chromium --headless --disable-gpu --no-sandbox --dump-dom "file://$page" 2>/dev/null \
    | sed -n 's/.*<div id="out">\([^<]*\)<\/div>.*/\1/p'
