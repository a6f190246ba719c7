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
# The recordings the test set aside while it counted its own come back.
e2e_cleanup() { bring_recordings_back "$WORK/earlier-recordings"; }
begin_run_with_service "e2e content" "$CONTENT_SHOTS" e2e-content \
  "vantiro-desktop vantiro-service vantiro-render-worker vantiro-ocr-worker vantiro-speech-worker" \
  "WebKitWebDriver jq curl xclip espeak-ng ffmpeg bc" "$@"
# The page helpers of the road (shot, page_has, press, fill).
source "$here/road_tests.sh"
source "$here/content_tests.sh"

run_one_test content test_content
