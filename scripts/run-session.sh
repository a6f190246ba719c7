#!/usr/bin/env bash
# run-session.sh RUN_DIR APP [ARGS...] — runs inside `dbus-run-session` for `make run` on
# a machine with no desktop: an unlocked keyring for the app's API key (stored in
# RUN_DIR/keyring, password "vantiro-run"), then the app. Writes the app's pid to
# RUN_DIR/app.pid so run.sh can end it.
set -uo pipefail
run_dir=$1
shift
mkdir -p "$run_dir/keyring"
printf %s vantiro-run | XDG_DATA_HOME=$run_dir/keyring \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$run_dir/keyring.log" 2>&1 &
keyring=$!
"$@" &
app=$!
echo "$app" >"$run_dir/app.pid"
trap 'kill "$app" 2>/dev/null' INT TERM
status=0
wait "$app" || status=$?
kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
exit $status
