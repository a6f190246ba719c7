#!/usr/bin/env bash
# Starts the local deck service and the desktop app (called by `make run` after the build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bin
[[ -x "$bin/vantiro-desktop" ]] || { echo "run: vantiro-desktop is not built yet" >&2; exit 1; }
exec "$bin/vantiro-desktop"
