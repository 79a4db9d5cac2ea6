#!/usr/bin/env bash
# Installs the dependencies, builds the optimised tree (the standalone application, the VST3
# plug-in and the console tool), installs the default project's sample bank and starts the
# application when there is one to start (not under CI, and only with a display). The tests build their own trees: see scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-timer.sh

run_stage "set-up: dependencies" bash scripts/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/orvo-ccache}"
mkdir -p "$CCACHE_DIR"

run_stage "release: configure" cmake --preset release
run_stage "release: build" cmake --build --preset release
run_stage "set-up: sample bank" bash scripts/install-samples.sh

app="build/release/app/standalone/orvo_standalone"
if [ -z "${CI:-}" ] && [ -n "${DISPLAY:-}" ] && [ -x "$app" ]; then
    exec "$app"
fi
