#!/usr/bin/env bash
# e2e/wayland.sh — the screen chosen once on a Wayland desktop, in the real app with the
# real recorder: a headless Wayland session of its own (scripts/wayland-env.sh: sway,
# PipeWire, the desktop portal whose output chooser answers for the person and counts how
# often it was asked), a keyring holding an API key (the deck service is not needed). The
# record panel shows "Choose screen" and waits for it; after one choice it shows "Screen:
# chosen — Change", and a recording then starts and stops without asking again.
# Screenshots land in $VANTIRO_BUILD_DIR/wayland-shots. Exits 77 where no Wayland session
# can start.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${VANTIRO_BUILD_DIR:-$root/build}

if [[ "${VANTIRO_WAYLAND_ENV:-}" != "1" ]]; then
  exec bash "$root/scripts/wayland-env.sh" bash "$0" "$@"
fi

source "$here/harness.sh"
use_built_programs
require_e2e "e2e wayland" "$bin" "vantiro-desktop vantiro-recorder" \
  "WebKitWebDriver jq curl gnome-keyring-daemon secret-tool grim"
# Nothing listens there; the panel under test does not talk to the service.
export VANTIRO_SERVICE_URL=http://127.0.0.1:9

SHOTS=$build/wayland-shots
[[ -w "$SHOTS" ]] || SHOTS=$VANTIRO_WAYLAND_TMP/shots
mkdir -p "$SHOTS"

printf vantiro-test | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$VANTIRO_WAYLAND_TMP/log/keyring.log" 2>&1 &
keyring=$!
e2e_cleanup() {
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null
}
trap stop_e2e EXIT
start_driver "$VANTIRO_WAYLAND_TMP/log"
source "$here/road_tests.sh"
wait_for_driver

stored=no
for _ in $(seq 50); do
  printf 'wayland-key' | secret-tool store --label=Vantiro service "$VANTIRO_APP_ID" account api_key \
    2>/dev/null && { stored=yes; break; }
  sleep 0.2
done
check "API key in the keyring" "$stored" yes
asked() { [[ -f "$VANTIRO_WAYLAND_CHOOSER_LOG" ]] && wc -l <"$VANTIRO_WAYLAND_CHOOSER_LOG" || echo 0; }
button_disabled() {
  js "const b = [...document.querySelectorAll('button')].find(e => e.textContent.includes($(jq -n --arg t "$1" '$t')));
      done(b ? b.disabled : null);"
}

echo "== the screen chosen once (screenshots in $SHOTS)"
session_start || exit 1
check "the Choose screen step is shown" "$(page_has 'Choose screen' 30)" true
check "Record meeting waits for it" "$(button_disabled 'Record meeting')" true
shot choose-screen
press 'Choose screen' >/dev/null
check "the screen is chosen" "$(page_has 'Screen: chosen' 30)" true
check "the person was asked once" "$(asked)" 1
check "Record meeting can be pressed" "$(button_disabled 'Record meeting')" false
shot screen-chosen

press 'Record meeting' >/dev/null
check "the recording runs" "$(page_has 'Stop (' 20)" true
shot recording
sleep 3
press 'Stop (' >/dev/null
recorded=
for _ in $(seq 100); do
  recorded=$(find "$HOME/Vantiro/recordings" -name '*.mp4' -size +10k 2>/dev/null | head -n 1)
  [[ -n "$recorded" ]] && break
  sleep 0.2
done
check "the recording was written" "$([[ -n "$recorded" ]] && echo yes)" yes
check "no dialog for the recording" "$(asked)" 1
session_end

# The choice outlives the app: a new start shows it chosen at once.
session_start || exit 1
check "the choice is kept across starts" "$(page_has 'Screen: chosen' 30)" true
session_end

if ((failures == 0)); then
  echo "wayland: passed"
  exit 0
fi
echo "wayland: $failures failed"
tail -n 20 "$VANTIRO_WAYLAND_TMP/log/webdriver.log" >&2
exit 1
