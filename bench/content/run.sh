#!/usr/bin/env bash
# The content benchmark: what the deck service reads and hears in synthetic meetings.
# Each part is its own script; this one runs them in turn. On demand only: `make bench`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/speech.sh"
