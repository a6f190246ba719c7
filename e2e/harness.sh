# Helpers shared by the end-to-end runners (sourced by run.sh, road.sh, recordings.sh,
# content.sh and wayland.sh): entering the test environment, the built programs, free
# ports, waiting for a server, the driver and the deck service and their end, recording
# checks, accounts, one test run and its verdict. Brings the WebDriver helpers along.
source "$(dirname "${BASH_SOURCE[0]}")/webdriver.sh"

# What a run has started, for stop_e2e: the WebDriver session, the driver, the deck service.
SID=
driver=
SERVICE_PID=

# free_port — a TCP port on 127.0.0.1 that nothing listens on, below the kernel's range
# for the local ports of outgoing connections, so that no client of a test running beside
# this one takes it before our server binds it.
free_port() {
  local port first_ephemeral
  first_ephemeral=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  ((first_ephemeral > 21000)) || first_ephemeral=32768
  while :; do
    port=$((20000 + RANDOM % (first_ephemeral - 20000)))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}

# wait_for_port PORT — until something accepts connections there (at most ~10 s).
wait_for_port() {
  for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# wait_for_driver — until WebKitWebDriver on $WD_PORT says it is ready (at most ~10 s).
wait_for_driver() {
  for _ in $(seq 100); do
    wd GET /status 2>/dev/null | jq -e .value.ready >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# check WHAT ACTUAL EXPECTED — prints ok or FAIL and counts failures in $failures.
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

# find_window TITLE [TRIES] — the X window id whose title is exactly TITLE, waiting up to
# TRIES × 0.2 s (100 by default); prints nothing when none appeared.
find_window() {
  local window
  for _ in $(seq "${2:-100}"); do
    window=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
    [[ -n "$window" ]] && { echo "$window"; return 0; }
    sleep 0.2
  done
  return 1
}

# start_service BIN PORT DATA-DIR LOG — a deck service in the background (pid in
# $SERVICE_PID), returning once it accepts connections.
start_service() {
  mkdir -p "$3"
  "$1" --port "$2" --data "$3" >"$4" 2>&1 &
  SERVICE_PID=$!
  wait_for_port "$2"
}

# require_e2e LABEL BIN-DIR "PROGRAMS" "TOOLS" — stops the run unless every program is
# built in BIN-DIR and every tool is on the PATH.
require_e2e() {
  local program tool
  for program in $3; do
    [[ -x "$2/$program" ]] || { echo "$1: $2/$program is not built" >&2; exit 1; }
  done
  for tool in $4; do
    command -v "$tool" >/dev/null || { echo "$1: $tool is missing" >&2; exit 1; }
  done
}

# start_driver LOG-DIR [PORT] — a WebKitWebDriver on a free loopback port other than PORT
# (the one kept for the deck service), its log in LOG-DIR. Sets WD_PORT (exported) and
# driver. The desktop is started by the driver, so whatever the desktop reads from the
# environment (VANTIRO_SERVICE_URL) is exported before this.
start_driver() {
  local _
  # A driver that does not come up (its port taken after all) is said, then tried anew.
  for _ in 1 2 3; do
    WD_PORT=$(free_port)
    while [[ $WD_PORT == "${2:-}" ]]; do WD_PORT=$(free_port); done
    WebKitWebDriver --port="$WD_PORT" >"$1/webdriver.log" 2>&1 &
    driver=$!
    wait_for_port "$WD_PORT" && break
    echo "e2e: WebKitWebDriver did not listen on $WD_PORT:" >&2
    tail -n 5 "$1/webdriver.log" >&2
    kill "$driver" 2>/dev/null
    wait "$driver" 2>/dev/null
  done
  export WD_PORT
}

# start_driver_and_service WORK-DIR — a WebKitWebDriver and a deck service
# ($VANTIRO_SERVICE_BIN) on free loopback ports, their logs and the service's data in
# WORK-DIR. Sets WD_PORT, VANTIRO_SERVICE_URL (both exported), SERVICE_DATA, driver and
# SERVICE_PID.
start_driver_and_service() {
  local service_port
  service_port=$(free_port)
  export VANTIRO_SERVICE_URL=http://127.0.0.1:$service_port
  SERVICE_DATA=$1/service-data
  start_driver "$1" "$service_port"
  start_service "$VANTIRO_SERVICE_BIN" "$service_port" "$SERVICE_DATA" "$1/service.log"
}

# stop_e2e — the end of every run (trapped on EXIT): ends the WebDriver session, stops the
# driver and the deck service it started, then runs the script's own e2e_cleanup when it
# defines one.
stop_e2e() {
  session_end
  local started=()
  [[ -n "$driver" ]] && started+=("$driver")
  [[ -n "$SERVICE_PID" ]] && started+=("$SERVICE_PID")
  # `wait` without a process would wait for every child (a virtual display among them).
  if ((${#started[@]})); then
    kill "${started[@]}" 2>/dev/null
    wait "${started[@]}" 2>/dev/null
  fi
  if declare -F e2e_cleanup >/dev/null; then
    e2e_cleanup
  fi
}

# service_account EMAIL PASSWORD — an account made straight against the service at
# $VANTIRO_SERVICE_URL (the sign-in screens are the road's business): register, follow
# the verification link from the outbox in $SERVICE_DATA, print the API key.
service_account() {
  curl -s -X POST "$VANTIRO_SERVICE_URL/register" -H 'Content-Type: application/json' \
    -d "$(jq -n --arg e "$1" --arg p "$2" '{email: $e, password: $p, client: "vantiro"}')" >/dev/null
  local token=
  for _ in $(seq 50); do
    token=$(grep -rhoE 'token=[A-Za-z0-9_%.-]+' "$SERVICE_DATA/outbox" 2>/dev/null | head -1 | cut -d= -f2)
    [[ -n "$token" ]] && break
    sleep 0.1
  done
  [[ -n "$token" ]] || return 1
  curl -s "$VANTIRO_SERVICE_URL/verify?token=$token" | jq -r '.api_key // empty'
}

# Recordings earlier tests of this environment left under ~/Vantiro/recordings (made under
# other accounts, which a list rightly shows) wait in FOLDER while a test that counts the
# list runs, and come back afterwards.
set_recordings_aside() {  # FOLDER
  mkdir -p "$1"
  find "$HOME/Vantiro/recordings" -maxdepth 1 -name '*.mp4' -exec mv -t "$1" {} + 2>/dev/null || true
}
bring_recordings_back() {  # FOLDER
  find "$1" -maxdepth 1 -name '*.mp4' -exec mv -t "$HOME/Vantiro/recordings" {} + 2>/dev/null || true
}

# enter_test_env NAME ARGS... — runs the calling script again inside scripts/test-env.sh
# unless it already runs there; under CTest outside that environment it is a skip (77).
enter_test_env() {
  local name=$1
  shift
  [[ "${VANTIRO_TEST_ENV:-}" == "1" ]] && return 0
  [[ -n "${VANTIRO_E2E_FROM_CTEST:-}" ]] && { echo "$name: needs scripts/test-env.sh (skipped)"; exit 77; }
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
}

# app_leak_checks_off — the app's leak reports are about GTK and WebKit internals, not
# ours: leak checking stays off for it even when the test preset turns it on for
# everything else.
app_leak_checks_off() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# use_built_programs — the programs of $VANTIRO_BUILD_DIR (default build): sets bin and
# exports what the helpers start.
use_built_programs() {
  bin=${VANTIRO_BUILD_DIR:-$root/build}/bin
  export VANTIRO_DESKTOP_BIN=$bin/vantiro-desktop
  export VANTIRO_SERVICE_BIN=$bin/vantiro-service
  export VANTIRO_APP_ID=${VANTIRO_APP_ID:-app.vantiro.desktop}
  app_leak_checks_off
}

# begin_run_with_service NAME SHOTS WORK-NAME "PROGRAMS" "TOOLS" ARGS... — the start of a
# run that drives the built app against a real deck service on loopback (road.sh,
# recordings.sh, content.sh): inside the test environment (ARGS are the script's own, to
# run it again there), every program of PROGRAMS built and every tool of TOOLS at hand,
# SHOTS emptied of screenshots, a work folder WORK-NAME under the environment's folder (set
# as WORK), and a WebKitWebDriver and a deck service that stop_e2e stops on exit. Returns
# once the driver is ready for session_start.
begin_run_with_service() {
  local name=$1 shots=$2 work_name=$3 programs=$4 tools=$5
  shift 5
  enter_test_env "$name" "$@"
  use_built_programs
  require_e2e "$name" "$bin" "$programs" "$tools"
  WORK=${VANTIRO_TEST_TMP:-$(mktemp -d)}/$work_name
  SHOTS=$shots
  rm -f "$SHOTS"/*.png 2>/dev/null
  mkdir -p "$WORK" "$SHOTS"
  start_driver_and_service "$WORK"
  trap stop_e2e EXIT
  wait_for_driver
}

# run_one_test NAME FUNCTION — runs one test function, prints its verdict and exits 0 when
# neither it nor a check failed.
run_one_test() {
  local status=0
  echo "== $1 (screenshots in $SHOTS)"
  "$2" || status=$?
  ((status == 0)) || failures=$((failures + 1))
  if ((failures == 0)); then
    echo "$1: passed"
    exit 0
  fi
  echo "$1: $failures failed"
  exit 1
}
