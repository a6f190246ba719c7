#!/usr/bin/env bash
# e2e/road.sh — the whole road of Vantiro in the real app: sign up, verify through the
# deep link, sign in, record, generate a deck, the results with previews, the library
# with a group, and a Teams recording turned into a deck by the cloud panel. Drives the
# real vantiro-desktop window through WebKitWebDriver against a real vantiro-service on
# loopback, inside scripts/test-env.sh (virtual display, keyring, PulseAudio). Each
# step's screenshot is kept in $VANTIRO_BUILD_DIR/e2e-road-shots (or ROAD_SHOTS); the
# logs of the run stay in the test environment's folder.
# Environment: VANTIRO_BUILD_DIR (default build; its bin/ holds vantiro-desktop,
# vantiro-recorder, vantiro-service and vantiro-render-worker). Needs xdotool and
# xsetroot on the display (the save dialog is answered by keyboard; the screen changes
# colour while it is recorded).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# The screenshots outlive the test environment (whose folders are removed at its end).
export ROAD_SHOTS=${ROAD_SHOTS:-${VANTIRO_BUILD_DIR:-$root/build}/e2e-road-shots}

source "$here/harness.sh"
# The screen changes colour while it is recorded; it goes back to black afterwards.
e2e_cleanup() { xsetroot -solid black 2>/dev/null; }
begin_run_with_service "e2e road" "$ROAD_SHOTS" e2e-road \
  "vantiro-desktop vantiro-recorder vantiro-service vantiro-render-worker" \
  "xdotool xsetroot WebKitWebDriver jq curl" "$@"
source "$here/road_tests.sh"

run_one_test road test_road
