#!/usr/bin/env bash
# Measures the standalone application of a built tree under a private Xvfb: the time from its
# start to its mapped window (the instrument is built, its scripts compiled and the sample
# preload started before the window opens), then its CPU use and its resident memory at rest.
# Runs in a temporary home folder with the default sample bank installed. The same rest is
# then measured for an empty JUCE window (bare_window_benchmark): JUCE's display timer and
# message loop cost that much on any window, so the instrument's own share is the difference.
#   benchmarks/standalone-startup.sh [application] [seconds at rest] [bare window program]
set -euo pipefail
cd "$(dirname "$0")/.."

app="$(realpath "${1:-build/release/app/standalone/orvo_standalone}")"
rest="${2:-10}"
bare="$(realpath "${3:-build/release/benchmarks/bare_window_benchmark}")"
home="$(mktemp -d)"
display=":$((RANDOM % 500 + 500))"

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
app_pid=""
trap 'kill $app_pid 2> /dev/null || true; kill "$xvfb" 2> /dev/null || true; rm -rf "$home"' EXIT
sleep 1

HOME="$home" XDG_CONFIG_HOME="$home/.config" bash scripts/install-samples.sh > /dev/null

start=$(date +%s.%N)
HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" "$app" > /dev/null 2>&1 &
app_pid=$!

until DISPLAY="$display" xwininfo -root -tree 2> /dev/null | grep -q '"Varno Audio Instrument"'; do
    sleep 0.005
done

end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "start-up to the window: %.0f ms\n", 1000 * (e - s) }'

# CPU use of a process over the rest, in hundredths of a percent of one core.
rest_use() {
    local ticks before after
    ticks=$(getconf CLK_TCK)
    before=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    sleep "$rest"
    after=$(awk '{ print $14 + $15 }' "/proc/$1/stat")
    echo $(( 10000 * (after - before) / ticks / rest ))
}

sleep 5
instrument=$(rest_use "$app_pid")
resident=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")
kill "$app_pid"
wait "$app_pid" 2> /dev/null || true

DISPLAY="$display" "$bare" > /dev/null 2>&1 &
app_pid=$!

until DISPLAY="$display" xwininfo -root -tree 2> /dev/null | grep -q '"Bare JUCE Window"'; do
    sleep 0.005
done

sleep 5
floor=$(rest_use "$app_pid")

awk -v k="$resident" -v r="$rest" 'BEGIN { printf "resident memory after %d s at rest: %.1f MiB\n", 5 + r, k / 1024 }'
awk -v i="$instrument" -v f="$floor" -v r="$rest" 'BEGIN {
    printf "CPU at rest: %.2f %% of a core over %d s\n", i / 100, r
    printf "an empty JUCE window at rest: %.2f %% of a core over %d s\n", f / 100, r
    printf "the instrument above the empty window: %+.2f points\n", (i - f) / 100 }'
