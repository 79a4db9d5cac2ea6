#!/usr/bin/env bash
# Installs the dependencies, builds the default tree and starts the application
# when there is one to start (not under CI, and only with a display).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-/var/cache/orvo-ccache}"
mkdir -p "$CCACHE_DIR"

cmake --preset default
cmake --build --preset default

app="build/default/app/standalone/orvo_standalone"
if [ -z "${CI:-}" ] && [ -n "${DISPLAY:-}" ] && [ -x "$app" ]; then
    exec "$app"
fi
