#!/usr/bin/env bash
# Starts the local deck service and the desktop app (called by `make run` after the build).
# Registers the app as the handler of "vantiro:" links for this user. On a machine with no
# display it runs the app on a virtual display (Xvfb, with its own D-Bus session) and
# keeps a fresh screenshot of it, so a first try on a headless machine shows something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${VANTIRO_BIN_DIR:-$root/build/bin}
share=$(dirname "$bin")/share
run_dir=$(dirname "$bin")/run
port=${VANTIRO_SERVICE_PORT:-8787}
[[ -x "$bin/vantiro-desktop" ]] || { echo "run: vantiro-desktop is not built yet" >&2; exit 1; }
mkdir -p "$run_dir"

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Deep links: the desktop entry (built with this checkout's path) handles vantiro: URLs.
bash "$root/scripts/register-desktop-entry.sh" "$share" | sed 's/^/run: /'

# The deck service, if it is built.
if [[ -x "$bin/vantiro-service" ]]; then
  data=${VANTIRO_SERVICE_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}/vantiro-service}
  mkdir -p "$data"
  "$bin/vantiro-service" --port "$port" --data "$data" >"$run_dir/service.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
  echo "run: vantiro-service on http://127.0.0.1:$port (log: $run_dir/service.log)"
else
  echo "run: vantiro-service is not built yet; starting the app without the deck service"
fi

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec_status=0
  "$bin/vantiro-desktop" "$@" || exec_status=$?
  exit $exec_status
fi

# No display: a virtual one, a private session bus with an unlocked keyring (kept in
# the build's run folder), and screenshots.
echo "run: no display found; running the app on a virtual display (Xvfb)"
source "$root/scripts/lib/xvfb.sh"
start_xvfb "$run_dir" 1440x900x24 || { echo "run: no virtual display" >&2; exit 1; }
pids+=("$XVFB_PID")
shot=$run_dir/vantiro-window.png
rm -f "$run_dir/app.pid"
dbus-run-session -- bash "$root/scripts/run-session.sh" "$run_dir" "$bin/vantiro-desktop" "$@" &
session=$!
stop_app() {
  # Ending the app ends its session (and the session's bus) in turn.
  if [[ -s "$run_dir/app.pid" ]]; then kill "$(cat "$run_dir/app.pid")" 2>/dev/null || true; fi
  wait "$session" 2>/dev/null || true
  cleanup
}
trap stop_app EXIT
echo "run: the window is on $DISPLAY; a screenshot is kept at $shot (every 5 s). Ctrl-C ends."
while kill -0 "$session" 2>/dev/null; do
  sleep 5
  NO_AT_BRIDGE=1 "$bin/vantiro-screenshot" "$shot.new" 2>/dev/null && mv "$shot.new" "$shot"
done
status=0
wait "$session" || status=$?
exit $status
