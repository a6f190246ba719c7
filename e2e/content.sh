#!/usr/bin/env bash
# e2e/content.sh — a deck with real content, in the real app against a real vantiro-service
# (with its text and speech workers) on loopback: a recording of a presented meeting with
# speech on both tracks, made here from e2e/content/*.txt by bench/content/make-meeting.sh,
# is found under "Recordings" and made into a deck. The viewer must show the screens'
# titles, notes of what was said by "You" and "Others" and an "Action Items" slide holding
# the items only; "Copy text" must put the slide's words on the clipboard; the next meeting
# with "Include progress on previous action items" must send exactly those items and get
# them back on its "Previous Action Items Update" slide. Runs inside scripts/test-env.sh.
# Screenshots are kept in $VANTIRO_BUILD_DIR/e2e-content-shots (or CONTENT_SHOTS).
# Environment: VANTIRO_BUILD_DIR (default build; its bin/ holds vantiro-desktop,
# vantiro-service and its render, text and speech workers).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# The screenshots outlive the test environment (whose folders are removed at its end).
export CONTENT_SHOTS=${CONTENT_SHOTS:-${VANTIRO_BUILD_DIR:-$root/build}/e2e-content-shots}

source "$here/harness.sh"
enter_test_env "e2e content" "$@"
use_built_programs
require_e2e "e2e content" "$bin" \
  "vantiro-desktop vantiro-service vantiro-render-worker vantiro-ocr-worker vantiro-speech-worker" \
  "WebKitWebDriver jq curl xclip espeak-ng ffmpeg bc"

WORK=${VANTIRO_TEST_TMP:-$(mktemp -d)}/e2e-content
SHOTS=$CONTENT_SHOTS
rm -f "$SHOTS"/*.png 2>/dev/null
mkdir -p "$WORK" "$SHOTS"
start_driver_and_service "$WORK"

SID=
teardown() {
  session_end
  bring_recordings_back "$WORK/earlier-recordings"
  kill "$driver" "$SERVICE_PID" 2>/dev/null
  wait "$driver" "$SERVICE_PID" 2>/dev/null
}
trap teardown EXIT
source "$here/webdriver.sh"
# The page helpers of the road (shot, page_has, press, fill).
source "$here/road_tests.sh"
source "$here/content_tests.sh"
wait_for_driver

run_one_test content test_content
