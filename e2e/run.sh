#!/usr/bin/env bash
# e2e/run.sh [TEST...] — end-to-end tests of the real vantiro-desktop window, driven
# through WebKitWebDriver. Runs inside scripts/test-env.sh (virtual display, private
# D-Bus, unlocked keyring, PulseAudio); started outside it, it starts that environment
# itself. Tests: window bridge tray deep_link tray_quit (all when none are named).
# Environment: VANTIRO_DESKTOP_BIN (default build/bin/vantiro-desktop), VANTIRO_APP_ID.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ "${VANTIRO_TEST_ENV:-}" != "1" ]]; then
  # Under CTest without the test environment: skip, as the other display tests do.
  [[ -n "${VANTIRO_E2E_FROM_CTEST:-}" ]] && { echo "e2e: needs scripts/test-env.sh (skipped)"; exit 77; }
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi

export VANTIRO_DESKTOP_BIN=${VANTIRO_DESKTOP_BIN:-$root/build/bin/vantiro-desktop}
export VANTIRO_APP_ID=${VANTIRO_APP_ID:-app.vantiro.desktop}
export TRAY_MENU_PATH=/org/ayatana/NotificationItem/vantiro/Menu
[[ -x "$VANTIRO_DESKTOP_BIN" ]] || { echo "e2e: $VANTIRO_DESKTOP_BIN is not built" >&2; exit 1; }
# The app's leak reports are about GTK and WebKit internals, not ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

E2E_LOGS=${VANTIRO_TEST_TMP:-$(mktemp -d)}/e2e
mkdir -p "$E2E_LOGS"
export WD_PORT
WD_PORT=$(free_port)
# The page talks to a deck service at this origin (none runs for these tests).
export VANTIRO_SERVICE_URL=${VANTIRO_SERVICE_URL:-http://127.0.0.1:$(free_port)}
WebKitWebDriver --port="$WD_PORT" >"$E2E_LOGS/webdriver.log" 2>&1 &
driver=$!
SID=
teardown() {
  session_end
  kill "$driver" 2>/dev/null
  wait "$driver" 2>/dev/null
}
trap teardown EXIT
source "$here/webdriver.sh"
source "$here/desktop_tests.sh"
for _ in $(seq 100); do
  wd GET /status 2>/dev/null | jq -e .value.ready >/dev/null 2>&1 && break
  sleep 0.1
done

failures=0
check() {
  local what=$1 actual=$2 expected=$3
  if [[ "$actual" == "$expected" ]]; then
    echo "  ok    $what"
  else
    echo "  FAIL  $what"
    echo "        expected: $expected"
    echo "        actual:   $actual"
    failures=$((failures + 1))
  fi
}

tests=("$@")
((${#tests[@]})) || tests=(window bridge tray deep_link tray_quit)
passed=0 failed=0
for name in "${tests[@]}"; do
  echo "== $name"
  failures=0
  if ! declare -F "test_$name" >/dev/null; then
    echo "  FAIL  no such test"
    failures=1
  else
    "test_$name" || failures=$((failures + 1))
  fi
  session_end
  if ((failures == 0)); then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "$passed passed, $failed failed"
((failed == 0))
