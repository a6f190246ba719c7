#!/usr/bin/env bash
# test-env.sh COMMAND [ARGS...]
#
# Runs COMMAND inside a private test environment and tears it down afterwards:
#   - a private HOME and XDG folders (the machine's own are never touched),
#   - its own D-Bus session bus (dbus-run-session),
#   - a virtual display (Xvfb, 1920x1080x24) exported as DISPLAY,
#   - an unlocked gnome-keyring (Secret Service) on that bus,
#   - a private PulseAudio: the null sink "vantiro_speaker" is the default sink (its
#     monitor is the system sound) and "vantiro_mic" is the default source (a remap of a
#     second null sink's monitor at 44100 Hz mono, fed with `paplay -d vantiro_mic_feed`).
#   - a private PostgreSQL cluster (pg_virtualenv) when PostgreSQL is installed.
# Exported for tests: VANTIRO_TEST_ENV=1, VANTIRO_TEST_SPEAKER_SINK, VANTIRO_TEST_MIC_SINK,
# VANTIRO_TEST_POSTGRES (the cluster's URL; PGPASSWORD holds its password).
# One environment serves a whole CTest run, two tests at a time: a test that plays on
# these sinks or measures what the recorder hears from them holds the CTest resource lock
# vantiro_test_sound, so that no other test's tone reaches a microphone meant to be silent.
# Set VANTIRO_TEST_ENV_KEEP_HOME=1 to keep the private HOME for inspection.
set -euo pipefail

if [[ "${1:-}" == "--inside" ]]; then
  shift
  pids=()
  cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # gnome-keyring-daemon daemonizes; it is found by its control folder, which is ours.
    if [[ -n "${GNOME_KEYRING_CONTROL:-}" ]]; then
      local kpid
      for kpid in $(pgrep -x gnome-keyring-d 2>/dev/null); do
        if tr '\0' '\n' <"/proc/$kpid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
          kill "$kpid" 2>/dev/null || true
        fi
      done
    fi
  }
  trap cleanup EXIT

  # Virtual display on the first free display number.
  source "$(dirname "$0")/lib/xvfb.sh"
  start_xvfb "$VANTIRO_TEST_TMP" 1920x1080x24 || { echo "test-env: no virtual display" >&2; exit 1; }
  pids+=("$XVFB_PID")

  # Keyring: unlocked without a prompt (a locked one would ask through a GUI and hang).
  eval "$(printf %s vantiro-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
  export GNOME_KEYRING_CONTROL

  # Private PulseAudio in user mode.
  mkdir -p "$XDG_RUNTIME_DIR/pulse"
  cat >"$VANTIRO_TEST_TMP/pulse.pa" <<PA
load-module module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=vantiro_speaker rate=48000 channels=2 sink_properties=device.description=Speaker
load-module module-null-sink sink_name=vantiro_mic_feed rate=44100 channels=1 sink_properties=device.description=MicFeed
load-module module-remap-source source_name=vantiro_mic master=vantiro_mic_feed.monitor source_properties=device.description=Microphone
set-default-sink vantiro_speaker
set-default-source vantiro_mic
PA
  pulseaudio -n -F "$VANTIRO_TEST_TMP/pulse.pa" --exit-idle-time=-1 --disallow-exit \
    --daemonize=no --log-target=file:"$VANTIRO_TEST_TMP/pulse.log" >/dev/null 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
  pactl info >/dev/null 2>&1 || { echo "test-env: PulseAudio did not start" >&2; cat "$VANTIRO_TEST_TMP/pulse.log" >&2; exit 1; }
  export VANTIRO_TEST_SPEAKER_SINK=vantiro_speaker VANTIRO_TEST_MIC_SINK=vantiro_mic_feed
  export VANTIRO_TEST_ENV=1

  status=0
  "$@" || status=$?
  exit $status
fi

tmp=$(mktemp -d /tmp/vantiro-test-env.XXXXXX)
source "$(dirname "$0")/lib/remove_tree.sh"
cleanup_outer() {
  if [[ -n "${VANTIRO_TEST_ENV_KEEP_HOME:-}" ]]; then
    echo "test-env: kept $tmp" >&2
  else
    remove_tree "$tmp" test-env
  fi
}
trap cleanup_outer EXIT
mkdir -p "$tmp/home/.cache" "$tmp/home/.local/share" "$tmp/home/.config" "$tmp/run"
chmod 700 "$tmp/run"
export VANTIRO_TEST_TMP=$tmp
export HOME=$tmp/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_STATE_HOME=$HOME/.local/state
# An X11 session, also when started from a Wayland desktop (the recorder picks its
# screen source by the session type).
export XDG_SESSION_TYPE=x11
export XDG_RUNTIME_DIR=$tmp/run
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL PULSE_SERVER DISPLAY WAYLAND_DISPLAY
run=(dbus-run-session -- bash "$0" --inside "$@")
# A private PostgreSQL cluster for the service's tests on PostgreSQL, made by pg_virtualenv
# in a temporary folder (-t: also when run as root) and dropped when the command ends; the
# tests find it in VANTIRO_TEST_POSTGRES, its password in PGPASSWORD. Without PostgreSQL
# installed, those tests skip and say why.
if command -v pg_virtualenv >/dev/null && compgen -G "/usr/lib/postgresql/*/bin/initdb" >/dev/null; then
  run=(pg_virtualenv -t -o fsync=off bash -c \
    'export VANTIRO_TEST_POSTGRES="postgresql://$PGUSER@$PGHOST:$PGPORT/$PGDATABASE"; exec "$@"' \
    test-env "${run[@]}")
fi
status=0
"${run[@]}" || status=$?
exit $status
