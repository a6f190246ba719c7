# The end-to-end tests of vantiro-desktop (sourced by run.sh). Each test_* function
# drives the real program and records its checks with `check`.

test_window() {
  session_start || return
  check "window size" "$(wd GET "/session/$SID/window/rect" | jq -c '.value | {width, height}')" \
    '{"width":1100,"height":720}'
  check "page title" "$(wd GET "/session/$SID/title" | jq -r .value)" "Vantiro"
  check "start page" "$(wd GET "/session/$SID/url" | jq -r .value)" "vantiro-app://main/index.html"
  # The window cannot be made smaller than its minimum.
  check "minimum size" "$(wd POST "/session/$SID/window/rect" '{"width":500,"height":300}' |
    jq -c '.value | {width, height}')" '{"width":800,"height":550}'
  # A route of the interface with no file behind it answers the start page; a missing
  # asset file answers 404.
  check "unknown route gets index.html" "$(js 'fetch("/library/q3").then(r => r.text()).then(t => done(t.includes("<html") || t.includes("<!doctype")))')" "true"
  check "missing asset is 404" "$(js 'fetch("/assets/missing.js").then(r => done(r.status))')" "404"
  session_end
}

test_bridge() {
  session_start || return
  # Raw bodies: the key order is the backend's (WebDriver would not keep it).
  check "get_settings answers the defaults" "$(raw_invoke get_settings)" \
    '{"auto_record":false,"detect_zoom":true,"detect_teams":true,"detect_meet":true,"detect_webex":false,"detect_slack":false,"launch_at_login":false,"auto_stop_minutes":60,"min_recording_seconds":120,"default_style":"professional","default_theme":"blue","max_slides":10,"keep_recordings_days":7}'
  check "unknown command" "$(invoke Get_Settings)" '{"error":"command not found: Get_Settings"}'
  check "bad argument is answered" "$(invoke start_recording '{}' | jq -r '.error | type')" "string"
  check "meeting state" "$(raw_invoke get_meeting_state)" \
    '{"recording":false,"app_name":"","start_time":"","elapsed_seconds":0}'
  # Bytes both ways through the file service: 256 byte values written and read back.
  check "bytes round trip" "$(js '
    const bytes = new Uint8Array(256 * 4).map((_, i) => i % 256);
    window.vantiro.request("fs/write_bytes?path=" + encodeURIComponent("e2e.bin"), bytes)
      .then(() => window.vantiro.request("fs/read_bytes", {path: "e2e.bin"}))
      .then(back => done(back.length === bytes.length && back.every((b, i) => b === bytes[i])), e => done(String(e)));')" "true"
  check "file scope" "$(js 'window.vantiro.request("fs/read_text", {path: "/etc/passwd"}).then(() => done("read"), e => done(e));')" \
    '"path outside the allowed folders: /etc/passwd"'
  check "service URL" "$(js 'done(window.vantiro.serviceUrl)')" "\"$VANTIRO_SERVICE_URL\""
  session_end
}

test_tray() {
  session_start || return
  # The interface clears the hash at once, so the events' own URLs are recorded.
  js 'window.__hashes = []; addEventListener("hashchange", e => __hashes.push(new URL(e.newURL).hash)); done(true);' >/dev/null
  tray_click "Settings"
  check "Settings sets #settings" "$(wait_for '__hashes.includes("#settings")')" "true"
  tray_click "Start Recording"
  check "Start Recording sets #record" "$(wait_for '__hashes.includes("#record")')" "true"
  check "menu entries" "$(gdbus call --session --dest "$VANTIRO_APP_ID" --object-path "$TRAY_MENU_PATH" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' | grep -o "'label': <'[^']*'>" | cut -d"'" -f4 | paste -sd'|')" \
    "Start Recording|Auto-record: On|Settings|Quit Vantiro"
  session_end
}

test_deep_link() {
  session_start || return
  js 'window.__links = []; window.vantiro.listen("deep-link", urls => __links.push(urls)); done(true);' >/dev/null
  # A second launch hands its URLs to the running program and ends.
  "$VANTIRO_DESKTOP_BIN" 'vantiro://e2e-link?n=1' 'vantiro://e2e-link?n=2' >/dev/null 2>&1
  check "second launch exits 0" "$?" "0"
  wait_for '__links.length > 0' >/dev/null
  check "one event with both URLs in order" "$(js 'done(__links)')" \
    '[["vantiro://e2e-link?n=1","vantiro://e2e-link?n=2"]]'
  session_end
}

test_tray_quit() {
  "$VANTIRO_DESKTOP_BIN" >"$E2E_LOGS/tray_quit.log" 2>&1 &
  local pid=$!
  local id=
  for _ in $(seq 100); do
    id=$(tray_item_id "Quit Vantiro")
    [[ -n "$id" ]] && break
    sleep 0.2
  done
  check "tray menu is up" "$([[ -n "$id" ]] && echo yes)" "yes"
  tray_click "Quit Vantiro" || kill "$pid"
  local status=0
  wait "$pid" || status=$?
  check "Quit Vantiro exits with status 0" "$status" "0"
}

test_cold_deep_link() {
  # Launched by the link itself: the URL arrives before the page listens, is held, and
  # reaches the interface once it is ready (it then shows the connected account).
  # Signed in (a stored key), so the interface shows the main screen with the cloud panel.
  session_start || return
  check "key stored" "$(invoke save_api_key '{"apiKey": "e2e-key"}')" '{"ok":null}'
  session_end
  session_start '["vantiro://teams-connected"]' || return
  check "held link reaches the interface" \
    "$(wait_for 'document.body.innerText.includes("Microsoft Teams connected.")')" "true"
  invoke clear_api_key >/dev/null
  session_end
}

test_service() {
  # The page reads the deck service's answers across origins (CORS allowlist).
  [[ -n "${SERVICE_PID:-}" ]] || { echo "  skip  no vantiro-service built"; return 77; }
  session_start || return
  check "service answer is readable" "$(js "fetch(window.vantiro.serviceUrl + '/credits').then(r => done(r.status), e => done(String(e)));")" "401"
  session_end
}

test_foreign_origin() {
  # A page of another origin cannot use the bridge, not even blindly (no side effects).
  session_start || return
  wd POST "/session/$SID/url" '{"url": "data:text/html,<title>elsewhere</title>"}' >/dev/null
  js "fetch('vantiro-app://main/__ipc/fs/write_text', {method: 'POST', body: JSON.stringify({path: 'foreign.txt', text: 'x'})})
        .then(r => done(r.status), e => done('blocked'));" >/dev/null
  wd POST "/session/$SID/url" '{"url": "vantiro-app://main/index.html"}' >/dev/null
  wait_for '!!window.vantiro' >/dev/null
  check "no file written from another origin" \
    "$(js 'window.vantiro.request("fs/exists", {path: "foreign.txt"}).then(done, e => done(String(e)));')" "false"
  check "own page still writes" \
    "$(js 'window.vantiro.request("fs/write_text", {path: "own.txt", text: "x"}).then(() => window.vantiro.request("fs/exists", {path: "own.txt"})).then(done, e => done(String(e)));')" "true"
  session_end
}

test_desktop_entry() {
  # The built desktop entry registers the scheme: opening a vantiro: URL through the
  # desktop starts the program, which hands the URL to the running one.
  local share
  share=$(dirname "$(dirname "$VANTIRO_DESKTOP_BIN")")/share
  [[ -d "$share/applications" ]] || { echo "  skip  no built desktop entry"; return 77; }
  bash "$root/scripts/register-desktop-entry.sh" "$share" >/dev/null
  check "handler of vantiro:" "$(xdg-mime query default x-scheme-handler/vantiro)" "$VANTIRO_APP_ID.desktop"
  session_start || return
  js 'window.__links = []; window.vantiro.listen("deep-link", urls => __links.push(urls)); done(true);' >/dev/null
  gio open 'vantiro://e2e-link?via=desktop' >/dev/null 2>&1
  wait_for '__links.length > 0' >/dev/null
  check "delivered through the desktop" "$(js 'done(__links)')" '[["vantiro://e2e-link?via=desktop"]]'
  session_end
}

test_links() {
  # A stand-in browser records the URLs the system hands it.
  local apps=${XDG_DATA_HOME:-$HOME/.local/share}/applications opened=$E2E_LOGS/browser-urls
  mkdir -p "$apps"
  rm -f "$opened"
  printf '#!/bin/sh\necho "$1" >>%s\n' "$opened" >"$E2E_LOGS/browser.sh"
  chmod +x "$E2E_LOGS/browser.sh"
  printf '[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=%s %%u\nMimeType=x-scheme-handler/https;\n' \
    "$E2E_LOGS/browser.sh" >"$apps/e2e-browser.desktop"
  update-desktop-database "$apps" >/dev/null 2>&1 || true
  xdg-mime default e2e-browser.desktop x-scheme-handler/https
  session_start || return
  # A link that opens a new window goes to the browser; the window's page stays.
  js 'const a = document.createElement("a"); a.href = "https://example.com/e2e-new-window"; a.target = "_blank";
      a.id = "e2e-link"; a.textContent = "link"; a.style = "position:fixed;top:0;left:0;z-index:99999";
      document.body.appendChild(a); done(true);' >/dev/null
  local element
  element=$(wd POST "/session/$SID/element" '{"using": "css selector", "value": "#e2e-link"}' | jq -r '.value | to_entries[0].value')
  wd POST "/session/$SID/element/$element/click" '{}' >/dev/null
  # The opener route, with a scheme it refuses and one it hands on.
  check "opener refuses file:" "$(js 'window.vantiro.request("open_url", {url: "file:///etc/passwd"}).then(() => done("opened"), done);')" \
    '"URL scheme not allowed: file"'
  js 'window.vantiro.request("open_url", {url: "https://example.com/e2e-opener"}).then(() => done(true), done);' >/dev/null
  for _ in $(seq 50); do [[ $(wc -l <"$opened" 2>/dev/null || echo 0) -ge 2 ]] && break; sleep 0.2; done
  check "browser got both URLs" "$(sort "$opened" 2>/dev/null | paste -sd' ')" \
    "https://example.com/e2e-new-window https://example.com/e2e-opener"
  check "page unchanged" "$(wd GET "/session/$SID/url" | jq -r .value)" "vantiro-app://main/index.html"
  session_end
}

test_quit_command() {
  # The application's quit command (its Ctrl+Q), as exported on the bus by GtkApplication.
  "$VANTIRO_DESKTOP_BIN" >"$E2E_LOGS/quit_command.log" 2>&1 &
  local pid=$! object=/${VANTIRO_APP_ID//./\/}
  for _ in $(seq 100); do [[ -n "$(tray_item_id "Quit Vantiro")" ]] && break; sleep 0.2; done
  # A refused call must not leave the test waiting on a running program.
  gdbus call --session --dest "$VANTIRO_APP_ID" --object-path "$object" \
    --method org.gtk.Actions.Activate quit '[]' '{}' >/dev/null || kill "$pid"
  local status=0
  wait "$pid" || status=$?
  check "quit command exits with status 0" "$status" "0"
}

test_close_window() {
  # Closing the only window ends the program; no tray item is left behind.
  session_start || return
  local pid
  pid=$(pgrep -n -f "^$VANTIRO_DESKTOP_BIN --automation")
  wd DELETE "/session/$SID/window" >/dev/null
  SID=
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  check "program ended" "$(kill -0 "$pid" 2>/dev/null && echo running || echo ended)" "ended"
  check "no tray item left" "$(tray_item_id "Quit Vantiro")" ""
}

test_window_system() {
  # The window as the X server sees it: title, size, minimum size; Ctrl+Q quits with 0.
  command -v xdotool >/dev/null && command -v xprop >/dev/null ||
    { echo "  skip  xdotool or xprop missing"; return 77; }
  "$VANTIRO_DESKTOP_BIN" >"$E2E_LOGS/window_system.log" 2>&1 &
  local pid=$! window
  window=$(find_window Vantiro)
  check "window titled Vantiro" "$(xprop -id "$window" _NET_WM_NAME 2>/dev/null | cut -d'"' -f2)" "Vantiro"
  check "initial size" "$(xwininfo -id "$window" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')" "1100x720"
  check "minimum size" "$(xprop -id "$window" WM_NORMAL_HINTS 2>/dev/null | grep -o 'minimum size: [0-9]* by [0-9]*')" \
    "minimum size: 800 by 550"
  xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && kill "$pid"
  local status=0
  wait "$pid" || status=$?
  check "Ctrl+Q exits with status 0" "$status" "0"
}

test_dialogs() {
  # The native open dialog: the user types a path and accepts; the page gets the path and
  # may then read that file although it lies outside the home folder.
  command -v xdotool >/dev/null || { echo "  skip  xdotool missing"; return 77; }
  local chosen=$E2E_LOGS/chosen-recording.mp4
  printf 'video' >"$chosen"
  session_start || return
  js 'window.__picked = undefined; window.vantiro.request("dialog/open", {title: "Pick a recording",
        filters: [{name: "Video", extensions: ["mp4"]}]}).then(p => { window.__picked = p; }, e => { window.__picked = "error: " + e; });
      done(true);' >/dev/null
  local dialog
  dialog=$(find_window "Pick a recording")
  check "dialog shown" "$([[ -n "$dialog" ]] && echo yes)" "yes"
  # Type the path into the location entry and accept; again from the start if a busy
  # machine lost keys on the way (the entry completes as it is typed).
  local picked=
  for _ in 1 2 3; do
    xdotool search --name '^Pick a recording$' >/dev/null 2>&1 || break
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key ctrl+l
    sleep 0.5
    xdotool key ctrl+a type --delay 40 "$chosen"
    sleep 1
    xdotool key Return
    for _ in $(seq 20); do
      picked=$(js 'done(window.__picked === undefined ? "" : window.__picked);' | jq -r .)
      [[ -n "$picked" ]] && break 2
      sleep 0.2
    done
  done
  for _ in $(seq 25); do
    [[ -n "$picked" ]] && break
    picked=$(js 'done(window.__picked === undefined ? "" : window.__picked);' | jq -r .)
    sleep 0.2
  done
  [[ -n "$picked" ]] || NO_AT_BRIDGE=1 "$(dirname "$VANTIRO_DESKTOP_BIN")/vantiro-screenshot" "$E2E_LOGS/dialog.png"
  check "page got the chosen path" "$picked" "$chosen"
  check "chosen file readable" "$(js "window.vantiro.request('fs/read_text', {path: $(jq -n --arg p "$chosen" '$p')}).then(done, e => done(String(e)));")" '"video"'
  session_end
}

test_confirm() {
  # The page's confirmation dialog is modal and answers OK or Cancel.
  session_start || return
  wd POST "/session/$SID/execute/async" "$(jq -n '{script: "const done = arguments[0]; setTimeout(() => { window.__answers = [confirm(\"Delete this meeting?\"), confirm(\"Sign out?\")]; }, 0); done(true);", args: []}')" >/dev/null
  local text=
  for _ in $(seq 50); do
    text=$(wd GET "/session/$SID/alert/text" | jq -r '.value | strings')
    [[ -n "$text" ]] && break
    sleep 0.1
  done
  check "confirmation shown" "$text" "Delete this meeting?"
  wd POST "/session/$SID/alert/accept" '{}' >/dev/null
  for _ in $(seq 50); do
    [[ "$(wd GET "/session/$SID/alert/text" | jq -r '.value | strings')" == "Sign out?" ]] && break
    sleep 0.1
  done
  wd POST "/session/$SID/alert/dismiss" '{}' >/dev/null
  check "answers OK then Cancel" "$(wait_for 'window.__answers && JSON.stringify(window.__answers)' | jq -r .)" "[true,false]"
  session_end
}
