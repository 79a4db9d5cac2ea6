#!/usr/bin/env bash
# Builds and runs every test tree: the fuzz targets for a fixed number of inputs,
# the concurrency tests under ThreadSanitizer, all tests under Address- and
# UndefinedBehaviorSanitizer, and finally all tests of the plain build. Each tree
# builds only what its tests need. Every stage prints its wall time; a table of
# them follows the last tree, and the plain build's CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-timer.sh

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/orvo-ccache}"
mkdir -p "$CCACHE_DIR" build

export ORVO_STAGE_LOG="build/test-stage-times.txt"
: > "$ORVO_STAGE_LOG"
rm -f build/tsan-second-runs.txt

# One X server for every GUI test of the run; parallel xvfb-run calls race. A test process
# whose X connection breaks (the server resets when its last client leaves) gets EPIPE from the
# shared test main's SIGPIPE handler instead of dying of the signal.
run_with_display()
{
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@"
    fi
}

configure()
{
    cmake --preset "$1" > /dev/null
}

run_tests()
{
    local preset="$1"
    local retry=()

    # A few older concurrency tests still lose a race now and then under ThreadSanitizer's
    # scheduling; they get a second run, and every test that needed one is named below, so
    # that the flake stays visible until it is mended.
    [ "$preset" = tsan ] && retry=(--repeat until-pass:2)

    # The stage runs inside run_stage's "||", where errexit does not apply: the status of the
    # tests is kept and returned, or a failed test would let the stage pass.
    local status=0
    run_with_display ctest --preset "$preset" "${retry[@]}" | tee "build/$preset/ctest-output.txt" || status=$?

    [ "$preset" = tsan ] && report_second_runs "build/$preset/ctest-output.txt"

    return $status
}

# Names every test of the ThreadSanitizer run that failed once (a failure, a crash or a
# timeout) and passed on its retry, then counts them in one summary line, 0 included; the
# count is kept for the end of the run too. A test that failed both runs is in CTest's own
# list of failures instead.
report_second_runs()
{
    local output="$1"
    local failedRuns finalFailures names

    failedRuns=$(grep -a -E '\*\*\*(Failed|Exception|Timeout)' "$output" \
                     | sed -e 's/^.*Test *#[0-9]*: *//' -e 's/ \.\.\..*$//' | sort -u || true)
    finalFailures=$(sed -n '/The following tests FAILED:/,$p' "$output" \
                        | sed -n -e 's/^[[:space:]]*[0-9]* - \([^ ]*\) .*$/\1/p' | sort -u || true)
    names=$(comm -23 <(printf '%s\n' "$failedRuns" | sed '/^$/d') <(printf '%s\n' "$finalFailures" | sed '/^$/d'))

    local count=0
    [ -n "$names" ] && count=$(printf '%s\n' "$names" | wc -l)

    [ -n "$names" ] && printf '%s\n' "$names" | sed 's/^/==== tsan: passed only on its second run: /'

    local line="==== tsan: $count test(s) passed only on their second run"
    [ "$count" -gt 0 ] && line="$line: each one is a fault to mend"
    echo "$line"
    echo "$line" > build/tsan-second-runs.txt
}

# Under CI the four trees together outgrow the disk (the linker died of a bus error once the
# disk was full), so each tree goes as soon as its tests have passed; only its CTest output is
# kept. The optimised tree of the set-up is not needed by any test either.
free_tree()
{
    [ -n "${CI:-}" ] || return 0
    mkdir -p build/logs
    [ -f "build/$1/ctest-output.txt" ] && cp "build/$1/ctest-output.txt" "build/logs/$1-ctest-output.txt"
    rm -rf "build/$1"
    df -h . | tail -1 | awk '{ print "==== disk after removing the '"$1"' tree: " $4 " free" }'
}

# Areas include only the areas below them, and their libraries link the same way: checked
# before anything builds, so that an include upward fails the run at once.
run_stage "include order" /usr/bin/python3 scripts/check-include-order.py

free_tree release

for preset in fuzz tsan asan default; do
    run_stage "$preset: configure" configure "$preset"
    run_stage "$preset: build" cmake --build --preset "$preset"
    run_stage "$preset: tests" run_tests "$preset"
    [ "$preset" = default ] || free_tree "$preset"
done

echo "==== stage times"
cat "$ORVO_STAGE_LOG"
[ -f build/tsan-second-runs.txt ] && cat build/tsan-second-runs.txt
echo
sed -n '/tests passed, /,$p' build/default/ctest-output.txt
