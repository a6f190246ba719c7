#!/usr/bin/env bash
# Runs every test: native tests (CTest, sanitizer build) and the interface tests, all
# inside the private test environment (virtual display, D-Bus, keyring, sound server).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
if [[ -f desktop/interface/package.json ]]; then
  (cd desktop/interface && npm test --silent) || status=1
fi
bash scripts/test-env.sh ctest --preset ci "$@" || status=1
exit $status
