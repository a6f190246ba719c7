# WebDriver helpers for the end-to-end tests (sourced by harness.sh). Talks to
# WebKitWebDriver's HTTP API with curl and jq.

# wd METHOD PATH [JSON-BODY] — prints the answer's JSON.
wd() {
  local method=$1 path=$2 body=${3:-}
  if [[ -n "$body" ]]; then
    curl -sS --max-time 60 -X "$method" -H 'Content-Type: application/json' \
      "http://127.0.0.1:$WD_PORT$path" -d "$body"
  else
    curl -sS --max-time 60 -X "$method" "http://127.0.0.1:$WD_PORT$path"
  fi
}

# session_start [EXTRA-ARGS-JSON-ARRAY] — launches the app under automation; sets SID.
session_start() {
  local extra=${1:-[]}
  local caps
  caps=$(jq -n --arg bin "$VANTIRO_DESKTOP_BIN" --argjson extra "$extra" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: (["--automation"] + $extra)}}}}')
  local answer
  answer=$(wd POST /session "$caps")
  SID=$(jq -r '.value.sessionId // empty' <<<"$answer")
  if [[ -z "$SID" ]]; then
    echo "e2e: no WebDriver session: $answer" >&2
    return 1
  fi
  wait_for 'document.readyState === "complete" && !!window.vantiro' >/dev/null
}

session_end() {
  [[ -n "${SID:-}" ]] && wd DELETE "/session/$SID" >/dev/null 2>&1 || true
  SID=
}

# js BODY — runs BODY as an async script in the page; `done(value)` finishes it. Prints
# the value as compact JSON.
js() {
  local script="const done = arguments[arguments.length - 1]; $1"
  wd POST "/session/$SID/execute/async" "$(jq -n --arg s "$script" '{script: $s, args: []}')" | jq -c .value
}

# invoke NAME [ARGS-JSON] — window.vantiro.invoke; prints {"ok": value} or {"error": text}.
invoke() {
  local name=$1 args=${2:-'{}'}
  js "window.vantiro.invoke($(jq -n --arg n "$name" '$n'), $args).then(v => done({ok: v}), e => done({error: e}));"
}

# raw_invoke NAME — the bridge's answer body exactly as sent, for checks of key order.
raw_invoke() {
  js "fetch('/__ipc/invoke/$1', {method: 'POST', body: '{}'}).then(r => r.text()).then(done, e => done(String(e)));" | jq -r .
}

# wait_for EXPRESSION [SECONDS] — polls the page until EXPRESSION is truthy (at most
# SECONDS, 20 by default); prints its last value.
wait_for() {
  local expression=$1 deadline=$((SECONDS + ${2:-20})) value
  while :; do
    value=$(js "done($expression);" 2>/dev/null || true)
    if [[ -n "$value" && "$value" != "false" && "$value" != "null" && "$value" != "0" && "$value" != "{"* ]]; then
      echo "$value"
      return 0
    fi
    ((SECONDS < deadline)) || break
    sleep 0.2
  done
  echo "$value"
  return 1
}

# tray_item_id LABEL — the dbusmenu id of the tray menu entry with that label.
tray_item_id() {
  gdbus call --session --dest "$VANTIRO_APP_ID" --object-path "$TRAY_MENU_PATH" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null |
    grep -o "([0-9]*, {'label': <'$1'>}" | grep -o '^([0-9]*' | tr -d '('
}

# tray_click LABEL — clicks the tray entry through its D-Bus menu, as a tray host would.
tray_click() {
  local id
  id=$(tray_item_id "$1")
  [[ -n "$id" ]] || { echo "e2e: no tray entry \"$1\"" >&2; return 1; }
  gdbus call --session --dest "$VANTIRO_APP_ID" --object-path "$TRAY_MENU_PATH" \
    --method com.canonical.dbusmenu.Event -- "$id" clicked '<"">' 0 >/dev/null
}
