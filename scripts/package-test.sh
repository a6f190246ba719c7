#!/usr/bin/env bash
# package-test.sh — installs the built Debian package on this machine (needs root) and
# uses it from the installed files only: the service as its systemd user unit would start
# it, the app on the virtual display (driven through WebKitWebDriver), a recording made by
# the installed recorder, a deck made by the installed service and its render worker, and
# a vantiro: link opened through the desktop database. Then it purges the package and
# checks that nothing it installed is left and that the user's data is untouched.
# Runs inside scripts/test-env.sh (started outside it, it starts it itself). `make
# test-package` builds the package first.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [[ "${VANTIRO_TEST_ENV:-}" != "1" ]]; then
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi
[[ $(id -u) -eq 0 ]] || { echo "package-test: installs a package, run it as root" >&2; exit 1; }

version=$(cd "$root" && dpkg-parsechangelog -S Version)
deb=$root/build/package/vantiro_${version}_amd64.deb
[[ -f "$deb" ]] || { echo "package-test: $deb is not built (make package)" >&2; exit 1; }
app_id=app.vantiro.desktop
unit=/usr/lib/systemd/user/vantiro-service.service
enabled_link=/etc/systemd/user/default.target.wants/vantiro-service.service

source "$root/e2e/harness.sh"
work=$VANTIRO_TEST_TMP/package-test
mkdir -p "$work"

apt_quiet() { DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@" >>"$work/apt.log" 2>&1; }

# A left-over installation (an interrupted run) goes first; the package never stays.
dpkg-query -W -f='${Status}' vantiro 2>/dev/null | grep -q 'ok installed' && apt_quiet purge vantiro
driver= service_pid=
SID=
teardown() {
  session_end
  [[ -n "$service_pid" ]] && { kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; }
  [[ -n "$driver" ]] && { kill "$driver" 2>/dev/null; wait "$driver" 2>/dev/null; }
  if dpkg-query -W -f='${Status}' vantiro 2>/dev/null | grep -q 'ok installed'; then
    apt_quiet purge vantiro
  fi
}
trap teardown EXIT

echo "== install"
check "apt installs the package" "$(apt_quiet install "$deb" && echo yes)" "yes"
dpkg -L vantiro | sort >"$work/installed.txt"
for path in /usr/bin/vantiro-desktop /usr/bin/vantiro-recorder /usr/bin/vantiro-service \
  /usr/lib/vantiro/vantiro-service /usr/lib/vantiro/vantiro-render-worker /usr/lib/vantiro/vantiro-speech-worker \
  /usr/lib/vantiro/vantiro-ocr-worker \
  "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml" \
  /usr/share/icons/hicolor/16x16/apps/vantiro.png /usr/share/icons/hicolor/512x512/apps/vantiro.png \
  "$unit"; do
  check "installed $path" "$(grep -qx "$path" "$work/installed.txt" && [[ -e "$path" ]] && echo yes)" "yes"
done
check "the service's real program is in the private folder" "$(readlink -f /usr/bin/vantiro-service)" \
  /usr/lib/vantiro/vantiro-service
check "the user unit is enabled for every user" "$(readlink -f "$enabled_link")" "$(readlink -f "$unit")"
check "desktop entry valid" "$(desktop-file-validate "/usr/share/applications/$app_id.desktop" 2>&1 && echo ok)" "ok"
check "metainfo valid" "$(appstreamcli validate --no-net --pedantic "/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 && echo ok)" "ok"
check "vantiro: links go to the installed entry" "$(xdg-mime query default x-scheme-handler/vantiro)" "$app_id.desktop"
for program in /usr/bin/vantiro-desktop /usr/bin/vantiro-recorder /usr/bin/vantiro-service \
  /usr/lib/vantiro/vantiro-render-worker /usr/lib/vantiro/vantiro-speech-worker /usr/lib/vantiro/vantiro-ocr-worker; do
  check "$program --version" "$("$program" --version 2>&1)" "${program##*/} ${version%%-*}"
done

echo "== the installed service, as its user unit starts it"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
port=$(sed -n 's/.*--port \([0-9]*\).*/\1/p' <<<"$exec_start")
check "the unit restarts the service on failure" "$(sed -n 's/^Restart=//p' "$unit")" "on-failure"
check "the unit waits for the service's readiness notice" "$(sed -n 's/^Type=//p' "$unit")" "notify"
check "the unit's port is free here" "$( (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || echo free)" "free"
read -r -a command <<<"$exec_start"
"${command[@]}" >"$work/service.log" 2>&1 &
service_pid=$!
check "service answers on its port" "$(wait_for_port "$port" && echo yes)" "yes"
check "service listens on 127.0.0.1 only" "$(ss -Hltn "sport = :$port" | awk '{print $4}' | sort -u | tr '\n' ' ')" "127.0.0.1:$port "
data=$XDG_DATA_HOME/vantiro-service

echo "== the installed app"
# No VANTIRO_SERVICE_URL: the app talks to the URL it was built with.
unset VANTIRO_SERVICE_URL
export WD_PORT
WD_PORT=$(free_port)
WebKitWebDriver --port="$WD_PORT" >"$work/webdriver.log" 2>&1 &
driver=$!
source "$root/e2e/webdriver.sh"
source "$root/e2e/road_tests.sh"
wait_for_driver
export VANTIRO_DESKTOP_BIN=/usr/bin/vantiro-desktop
SHOTS=$work/shots
mkdir -p "$SHOTS"
session_start || exit 1
check "sign-in screen" "$(page_has 'Sign in to your account')" "true"
press 'Create an account' >/dev/null
fill 'input[placeholder="Email"]' "$ROAD_EMAIL"
fill 'input[placeholder="Password"]' "$ROAD_PASSWORD"
press 'Create account' >/dev/null
check "sign-up reached the installed service" "$(page_has 'Check your email')" "true"
token=$(grep -rhoE 'token=[A-Za-z0-9_%.-]+' "$data/outbox" 2>/dev/null | head -1 | cut -d= -f2)
check "verification mail written" "$([[ -n "$token" ]] && echo yes)" "yes"
check "service keeps its data in the user's data folder" "$([[ -f "$data/vantiro-service.sqlite3" ]] && echo yes)" "yes"
# The link as a browser or mail reader opens it: through the desktop database.
gio open "vantiro://verify?token=$token" >"$work/gio.log" 2>&1
check "the running app got the vantiro: link" "$(page_has 'New meeting' 30)" "true"
shot verified

echo "== record a few seconds and make a deck"
fill 'input[placeholder="e.g. Q2 Revenue Review"]' "Package test"
sox -n -r 48000 -c 2 "$work/tone.wav" synth 12 sine 440 2>/dev/null
(paplay -d "${VANTIRO_TEST_SPEAKER_SINK:-vantiro_speaker}" "$work/tone.wav" >/dev/null 2>&1 &)
press 'Record meeting' >/dev/null
check "recording runs" "$(page_has 'Stop (' 20)" "true"
recorder_exe=
for pid in $(pgrep -f vantiro-recorder); do
  [[ "$(readlink "/proc/$pid/exe")" == /usr/bin/vantiro-recorder ]] && recorder_exe=/usr/bin/vantiro-recorder
done
check "the installed recorder records" "$recorder_exe" /usr/bin/vantiro-recorder
for colour in '#1e3a8a' '#f59e0b' '#059669'; do
  js "let s = document.getElementById('pkg-slide');
      if (!s) { s = document.createElement('div'); s.id = 'pkg-slide'; document.body.appendChild(s); }
      s.style.cssText = 'position:fixed;inset:0;z-index:99;background:$colour';
      done(true);" >/dev/null
  sleep 2
done
js "document.getElementById('pkg-slide').remove(); done(true);" >/dev/null
press 'Stop (' >/dev/null
check "deck generated by the installed service" "$(page_has 'Your slides are ready' 180)" "true"
check "slide pictures rendered" "$(wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 120)" "true"
worker=$(for pid in $(pgrep -P "$service_pid"); do readlink "/proc/$pid/exe"; done | grep -m1 render-worker)
check "render worker runs from the private folder" "$worker" /usr/lib/vantiro/vantiro-render-worker
shot deck
recordings=$(find "$HOME/Vantiro" -type f 2>/dev/null | wc -l)
check "recording and deck kept in ~/Vantiro" "$((recordings > 0))" "1"
session_end
kill "$service_pid" 2>/dev/null
wait "$service_pid" 2>/dev/null
service_pid=

echo "== purge"
find "$HOME/Vantiro" "$data" -type f | sort >"$work/user-data.txt"
check "apt purges the package" "$(apt_quiet purge vantiro && echo yes)" "yes"
left=()
while read -r path; do
  [[ "$path" == /. ]] && continue
  [[ -e "$path" || -L "$path" ]] || continue
  # A folder still there must belong to another package (e.g. /usr/bin).
  if [[ -d "$path" && ! -L "$path" ]] && dpkg -S "$path" >/dev/null 2>&1; then continue; fi
  left+=("$path")
done <"$work/installed.txt"
[[ -e "$enabled_link" || -L "$enabled_link" ]] && left+=("$enabled_link")
check "nothing installed is left" "${left[*]}" ""
check "vantiro: links no longer handled" "$(xdg-mime query default x-scheme-handler/vantiro)" ""
check "the user's data is untouched" "$(find "$HOME/Vantiro" "$data" -type f | sort | cmp -s - "$work/user-data.txt" && echo yes)" "yes"

if ((failures == 0)); then
  echo "package-test: passed"
  exit 0
fi
echo "package-test: $failures failed (logs in $work while the test environment lasts)"
cp "$work"/*.log "$root/build/package/" 2>/dev/null
exit 1
