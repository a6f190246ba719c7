#!/usr/bin/env bash
# Runs every benchmark (bench/<component>/run.sh), each printing its own table of ratios
# against a peer measured in the same run. On demand only: `make bench`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
found=0
for script in "$root"/bench/*/run.sh; do
  [[ -f "$script" ]] || continue
  found=1
  echo "== ${script#$root/}"
  bash "$script"
done
((found)) || echo "no benchmarks yet"
