#!/usr/bin/env bash
# Builds and runs every test tree: the fuzz targets for a fixed number of inputs,
# the concurrency tests under ThreadSanitizer, all tests under Address- and
# UndefinedBehaviorSanitizer, and finally all tests of the plain build, whose
# CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/orvo-ccache}"
mkdir -p "$CCACHE_DIR"

# One X server for every GUI test of the run; parallel xvfb-run calls race.
run_with_display()
{
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
    fi
}

for preset in fuzz tsan asan default; do
    echo "==== $preset ===="
    cmake --preset "$preset" > /dev/null
    cmake --build --preset "$preset"
    run_with_display ctest --preset "$preset"
done
