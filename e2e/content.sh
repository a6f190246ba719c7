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

if [[ "${VANTIRO_TEST_ENV:-}" != "1" ]]; then
  [[ -n "${VANTIRO_E2E_FROM_CTEST:-}" ]] && { echo "e2e content: needs scripts/test-env.sh (skipped)"; exit 77; }
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi

bin=${VANTIRO_BUILD_DIR:-$root/build}/bin
export VANTIRO_DESKTOP_BIN=$bin/vantiro-desktop
export VANTIRO_SERVICE_BIN=$bin/vantiro-service
export VANTIRO_APP_ID=${VANTIRO_APP_ID:-app.vantiro.desktop}
# Leak checking stays off for the app (its reports are about GTK and WebKit internals).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

source "$here/harness.sh"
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

echo "== content (screenshots in $SHOTS)"
status=0
test_content || status=$?
((status == 0)) || failures=$((failures + 1))
if ((failures == 0)); then
  echo "content: passed"
  exit 0
fi
echo "content: $failures failed"
exit 1
