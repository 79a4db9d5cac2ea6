#!/usr/bin/env bash
# Measures the standalone application of a built tree under a private Xvfb: the time from its
# start to its mapped window (the instrument is built, its scripts compiled and the sample
# preload started before the window opens), then its CPU use at rest. Runs in a temporary home
# folder with the default sample bank installed.
#   benchmarks/standalone-startup.sh [application] [seconds at rest]
set -euo pipefail
cd "$(dirname "$0")/.."

app="$(realpath "${1:-build/release/app/standalone/orvo_standalone}")"
rest="${2:-10}"
home="$(mktemp -d)"
display=":$((RANDOM % 500 + 500))"

Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill "$app_pid" 2> /dev/null || true; kill "$xvfb" 2> /dev/null || true; rm -rf "$home"' EXIT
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

sleep 5
ticks=$(getconf CLK_TCK)
before=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
sleep "$rest"
after=$(awk '{ print $14 + $15 }' "/proc/$app_pid/stat")
awk -v a="$after" -v b="$before" -v t="$ticks" -v r="$rest" 'BEGIN { printf "CPU at rest: %.2f %% of a core over %d s\n", 100 * (a - b) / t / r, r }'
