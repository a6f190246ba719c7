#!/usr/bin/env bash
# e2e/run.sh [TEST...] — end-to-end tests of the real vantiro-desktop window, driven
# through WebKitWebDriver. Runs inside scripts/test-env.sh (virtual display, private
# D-Bus, unlocked keyring, PulseAudio); started outside it, it starts that environment
# itself. Tests (all when none are named): the test_NAME functions of desktop_tests.sh,
# in their order there (CTest lists them from the same file). A test answering 77 is
# skipped (what it needs is not built).
# Environment: VANTIRO_DESKTOP_BIN (default build/bin/vantiro-desktop),
# VANTIRO_APP_ID, VANTIRO_SERVICE_BIN (a vantiro-service to start for the page).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

source "$here/harness.sh"
# Under CTest without the test environment this is a skip, as for the other display tests.
enter_test_env e2e "$@"

export VANTIRO_DESKTOP_BIN=${VANTIRO_DESKTOP_BIN:-$root/build/bin/vantiro-desktop}
export VANTIRO_APP_ID=${VANTIRO_APP_ID:-app.vantiro.desktop}
export TRAY_MENU_PATH=/org/ayatana/NotificationItem/vantiro/Menu
[[ -x "$VANTIRO_DESKTOP_BIN" ]] || { echo "e2e: $VANTIRO_DESKTOP_BIN is not built" >&2; exit 1; }
app_leak_checks_off

E2E_LOGS=$(mktemp -d "${VANTIRO_TEST_TMP:-/tmp}/e2e.XXXXXX")

# A display of our own: the windows of these tests must not show up in what other tests
# running at the same time capture from the shared one (the recorder's screen tests).
source "$root/scripts/lib/xvfb.sh"
start_xvfb "$E2E_LOGS" 1920x1080x24 || { echo "e2e: no virtual display" >&2; exit 1; }
xvfb=$XVFB_PID
e2e_cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap stop_e2e EXIT
# The deck service's origin for the page (a free port; see VANTIRO_SERVICE_BIN below).
export VANTIRO_SERVICE_URL=${VANTIRO_SERVICE_URL:-http://127.0.0.1:$(free_port)}
start_driver "$E2E_LOGS" "${VANTIRO_SERVICE_URL##*:}"
# A real deck service for the tests that talk to it, when it is built.
if [[ -x "${VANTIRO_SERVICE_BIN:-}" ]]; then
  start_service "$VANTIRO_SERVICE_BIN" "${VANTIRO_SERVICE_URL##*:}" "$E2E_LOGS/service-data" "$E2E_LOGS/service.log"
fi
source "$here/desktop_tests.sh"
wait_for_driver

tests=("$@")
((${#tests[@]})) || mapfile -t tests < <(sed -n 's/^test_\([a-z_]*\)() {$/\1/p' "$here/desktop_tests.sh")
passed=0 failed=0 skipped=0
for name in "${tests[@]}"; do
  echo "== $name"
  failures=0
  status=0
  if ! declare -F "test_$name" >/dev/null; then
    echo "  FAIL  no such test"
    failures=1
  else
    "test_$name" || status=$?
    # 77: the test cannot run here (what it needs is not built); anything else fails it.
    ((status == 0 || status == 77)) || failures=$((failures + 1))
  fi
  session_end
  if ((status == 77 && failures == 0)); then
    skipped=$((skipped + 1))
  elif ((failures == 0)); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed, $skipped skipped"
((failed == 0)) || exit 1
((passed == 0 && skipped > 0)) && exit 77
exit 0
