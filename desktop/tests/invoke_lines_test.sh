#!/usr/bin/env bash
# invoke_lines_test.sh VANTIRO-INVOKE — `vantiro-invoke --lines`: one backend answers every
# line in order with exactly one line, refusals included, and keeps its state from line to
# line (a setting changed by one line is read back by the next).
set -uo pipefail
invoke=$1
settings='{"auto_record":true,"detect_zoom":true,"detect_teams":true,"detect_meet":true,"detect_webex":false,"detect_slack":false,"launch_at_login":false,"auto_stop_minutes":5,"min_recording_seconds":120,"default_style":"professional","default_theme":"blue","max_slides":10,"keep_recordings_days":7}'
input="no_such_command
update_settings {\"settings\":[
update_settings {\"settings\":$settings}
get_settings"
expected="error \"command no_such_command not found\"
error \"arguments are not JSON\"
ok null
ok $settings"
actual=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$invoke" --lines 2>/dev/null <<<"$input")
status=$?
if [[ "$actual" != "$expected" || $status -ne 0 ]]; then
  echo "FAIL: vantiro-invoke --lines (exit $status)"
  echo "expected:"; echo "$expected"
  echo "actual:"; echo "$actual"
  exit 1
fi
echo "ok: four lines, four answers, the setting kept between them"
