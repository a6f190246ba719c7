# Sourced by the scripts that need a virtual display of their own (scripts/run.sh,
# scripts/test-env.sh, e2e/run.sh).
#
# start_xvfb DIR SIZE
#   Starts Xvfb on the first free display number with one screen of SIZE (e.g.
#   1920x1080x24), keeping its log in DIR/xvfb.log, and exports DISPLAY. Sets XVFB_PID to
#   the server's process (the caller stops it). Answers 1, with the log on standard error,
#   when the server did not come up within 5 seconds.
start_xvfb() {
  local dir=$1 size=$2
  rm -f "$dir/display"
  # The server writes its display number to the descriptor given with -displayfd once it
  # listens.
  Xvfb -displayfd 9 -screen 0 "$size" -nolisten tcp -noreset 9>"$dir/display" \
    2>"$dir/xvfb.log" &
  XVFB_PID=$!
  local _
  for _ in $(seq 100); do
    [[ -s "$dir/display" ]] && break
    sleep 0.05
  done
  if [[ ! -s "$dir/display" ]]; then
    echo "Xvfb did not start:" >&2
    cat "$dir/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null
    return 1
  fi
  DISPLAY=":$(tr -d '\n' <"$dir/display")"
  export DISPLAY
}
