#!/usr/bin/env bash
# Regenerates the application icons in this folder (needs libcairo2-dev, which GTK brings).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O2 -o "$tmp/generate" "$here/generate.cpp" $(pkg-config --cflags --libs cairo)
"$tmp/generate" "$here"
