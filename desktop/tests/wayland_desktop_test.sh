#!/usr/bin/env bash
# wayland_desktop_test.sh BIN-DIR SHOT — the desktop program in a headless Wayland session
# (run through scripts/wayland-env.sh, which exits 77 when it cannot start one):
#   1. the screen commands drive the real recorder and the desktop's portal: no choice
#      at first, a choice made once (the portal's chooser asked once), a refused choice
#      answered with the recorder's text and the kept choice left as it was;
#   2. vantiro-desktop opens a native Wayland window titled "Vantiro" that shows the
#      interface (a screenshot of it is copied to SHOT where the session's user may
#      write), and lives on without a tray host, with GLib's critical warnings made fatal.
set -uo pipefail
bin=$1
shot=$2
[[ "${VANTIRO_WAYLAND_ENV:-}" == 1 ]] || { echo "needs scripts/wayland-env.sh" >&2; exit 2; }
failures=0
check() {
  if [[ "$2" == "$3" ]]; then
    echo "  ok    $1"
  else
    echo "  FAIL  $1"
    echo "        expected: $3"
    echo "        actual:   $2"
    failures=$((failures + 1))
  fi
}
# The app's reports from GTK and WebKit internals are not ours to judge here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
invoke() { "$bin/vantiro-invoke" "$@" 2>/dev/null; }
asked() { [[ -f "$VANTIRO_WAYLAND_CHOOSER_LOG" ]] && wc -l <"$VANTIRO_WAYLAND_CHOOSER_LOG" || echo 0; }

echo "screen commands with the real recorder"
check "no choice kept at first" "$(invoke get_screen_status)" '"not-chosen"'
check "choosing answers null" "$(invoke choose_screen)" 'null'
check "the person was asked once" "$(asked)" 1
check "the choice is kept" "$(invoke get_screen_status)" '"chosen"'
touch "$VANTIRO_WAYLAND_CHOOSER_REFUSE"
refused=$(invoke choose_screen)
check "a refused choice fails with the recorder's text" "$refused (exit $?)" \
  "screen sharing was not allowed (exit 1)"
rm -f "$VANTIRO_WAYLAND_CHOOSER_REFUSE"
check "a refused choice keeps the old one" "$(invoke get_screen_status)" '"chosen"'

echo "the window on Wayland"
log=$(mktemp)
# Nothing listens there: the interface shows its sign-in screen.
VANTIRO_SERVICE_URL=http://127.0.0.1:9 G_DEBUG=fatal-criticals "$bin/vantiro-desktop" >"$log" 2>&1 &
app=$!
window=
for _ in $(seq 300); do
  window=$(swaymsg -t get_tree -r | jq -c '.. | objects | select(.app_id? == "vantiro-desktop")
    | {name, shell, visible}' 2>/dev/null | head -n 1)
  [[ -n "$window" ]] && break
  sleep 0.2
done
check "a native window titled Vantiro" "$window" '{"name":"Vantiro","shell":"xdg_shell","visible":true}'

# The page has drawn once the picture is more than the window's plain background (which
# compresses to a few kilobytes).
drawn=no
picture=$VANTIRO_WAYLAND_TMP/window.png
for _ in $(seq 90); do
  grim "$picture.new" 2>/dev/null && mv "$picture.new" "$picture"
  if [[ -f "$picture" && $(stat -c %s "$picture") -gt 40000 ]]; then
    drawn=yes
    break
  fi
  sleep 1
done
check "the interface is drawn in the window" "$drawn" yes
cp "$picture" "$shot" 2>/dev/null || echo "  (the screenshot could not be kept at $shot)"
# No tray host runs here; the tray item waits for one, quietly.
sleep 5
alive=no
kill -0 "$app" 2>/dev/null && alive=yes
check "the program runs on without a tray host" "$alive" yes
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
if ((failures > 0)); then
  echo "--- vantiro-desktop's output" >&2
  tail -n 40 "$log" >&2
fi
rm -f "$log"
exit $((failures > 0))
