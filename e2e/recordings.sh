#!/usr/bin/env bash
# e2e/recordings.sh — recordings the user can trust, in the real app against a real
# vantiro-service on loopback: a recording with a tone on the system sound and a silent
# microphone shows a moving system meter and, after 20 s, the microphone warning; the app
# is then killed during that recording, started again, finds it under "Recordings", makes
# slides from it and sees it leave the list once its deck is saved. Runs inside
# scripts/test-env.sh (virtual display, keyring, PulseAudio with the speaker sink named in
# VANTIRO_TEST_SPEAKER_SINK and a microphone nothing feeds). Screenshots are kept in
# $VANTIRO_BUILD_DIR/e2e-recordings-shots (or RECORDINGS_SHOTS).
# Environment: VANTIRO_BUILD_DIR (default build; its bin/ holds vantiro-desktop,
# vantiro-recorder, vantiro-service and vantiro-render-worker).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

export RECORDINGS_SHOTS=${RECORDINGS_SHOTS:-${VANTIRO_BUILD_DIR:-$root/build}/e2e-recordings-shots}

source "$here/harness.sh"
# The tone the test plays on the system sound, while it plays.
TONE_PID=
e2e_cleanup() { [[ -n "$TONE_PID" ]] && kill "$TONE_PID" 2>/dev/null; }
begin_run_with_service "e2e recordings" "$RECORDINGS_SHOTS" e2e-recordings \
  "vantiro-desktop vantiro-recorder vantiro-service vantiro-render-worker" \
  "WebKitWebDriver jq curl sox paplay" "$@"
# The page helpers of the road (shot, page_has, press, fill).
source "$here/road_tests.sh"
source "$here/recordings_tests.sh"

run_one_test recordings test_recordings
