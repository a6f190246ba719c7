#!/usr/bin/env bash
# How long one meeting-detection call holds the main thread, against the lsof-based probes.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/build/bin/vantiro-detection-bench" "${ITERATIONS:-20}"
