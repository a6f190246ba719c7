#!/usr/bin/env bash
# bench/desktop/upload_memory.sh — web-process memory added while a 300 MB recording
# uploads: the PSS of the app's WebKit web process before the upload and at its peak
# during it, against a plain sink standing in for the deck service (bench/service's). The
# desktop's upload from disk (what the interface uses for recordings) is measured beside
# the page's own uploads of the same file: read whole through the bridge into a Blob
# (what the interface did before), and a Blob taken from the bridge's streamed answer
# (the page-side form that might have avoided the copy). Goal: at most 50 MB added.
# Run by bench/desktop/run.sh inside scripts/test-env.sh. Environment: VANTIRO_BIN_DIR,
# BENCH_UPLOAD_MB (300).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ "${VANTIRO_TEST_ENV:-}" != "1" ]]; then
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi
bin=${VANTIRO_BIN_DIR:-$root/build/bin}
app=$bin/vantiro-desktop
mb=${BENCH_UPLOAD_MB:-300}
[[ -x "$app" ]] || { echo "bench: $app is not built" >&2; exit 1; }
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
work=$VANTIRO_TEST_TMP/upload-memory
mkdir -p "$work" "$HOME/Vantiro/recordings"

cc -O2 -o "$work/upload_sink" "$root/bench/service/upload_sink.c" || exit 1
"$work/upload_sink" >"$work/sink.port" &
sink=$!
for _ in $(seq 100); do [[ -s "$work/sink.port" ]] && break; sleep 0.02; done
# The desktop sends uploads to its own service URL only: the sink is that service here.
export VANTIRO_SERVICE_URL="http://127.0.0.1:$(cat "$work/sink.port")"
file=Vantiro/recordings/vantiro_rec_1700000000000.mp4
head -c "$((mb * 1048576))" /dev/urandom >"$HOME/$file"

WD_PORT=$((20000 + RANDOM % 30000))
WebKitWebDriver --port="$WD_PORT" >"$work/webdriver.log" 2>&1 &
driver=$!
trap 'kill $driver $sink 2>/dev/null; wait $driver $sink 2>/dev/null; rm -f "$HOME/$file"' EXIT
source "$root/e2e/webdriver.sh"
for _ in $(seq 100); do wd GET /status 2>/dev/null | jq -e .value.ready >/dev/null 2>&1 && break; sleep 0.1; done

pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

# The app's web process: the WebKitWebProcess among its descendants.
web_process() {
  local queue=("$1") pid
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    if [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == WebKitWebProces* ]]; then
      echo "$pid"
      return
    fi
    for child in $(pgrep -P "$pid"); do queue+=("$child"); done
  done
}

# upload NAME JS — starts JS in the page (it sets window.__upload to "done" or an error),
# samples the web process's PSS until it finishes; prints "before_mb peak_mb seconds".
upload() {
  local script=$2 pid before peak now start
  pid=$(web_process "$(pgrep -n -f "^$app --automation")")
  [[ -n "$pid" ]] || { echo "bench: no web process" >&2; return 1; }
  js "window.gc && window.gc(); setTimeout(() => done(1), 2000);" >/dev/null
  before=$(pss_kb "$pid")
  peak=$before
  start=$(date +%s%3N)
  js "window.__upload = 'running'; (async () => { $script })().then(() => { window.__upload = 'done'; },
      e => { window.__upload = 'failed: ' + e; }); done(1);" >/dev/null
  local state=running
  while [[ "$state" == '"running"' || "$state" == running ]]; do
    for _ in 1 2 3 4 5; do
      now=$(pss_kb "$pid")
      ((now > peak)) && peak=$now
      sleep 0.1
    done
    state=$(js 'done(window.__upload);')
  done
  [[ "$state" == '"done"' ]] || { echo "bench: $1: $state" >&2; return 1; }
  echo "$((before / 1024)) $((peak / 1024)) $(echo "scale=1; ($(date +%s%3N) - $start) / 1000" | bc)"
}

fields="[['style','professional'],['theme','blue'],['max_slides','10'],['illustrations','ai'],['audience','general'],['content_density','balanced'],['speaker_notes','true'],['montage','false'],['data_visual','false']]"
page_post="
  const form = new FormData(); form.append('file', blob, 'rec.mp4');
  for (const [k, v] of $fields) form.append(k, v);
  await new Promise((ok, fail) => { const x = new XMLHttpRequest(); x.open('POST', window.vantiro.serviceUrl + '/ai/video-to-pptx');
    x.setRequestHeader('X-API-Key', 'bench'); x.onloadend = () => x.status ? ok() : fail(new Error('no answer')); x.send(form); });"
read_whole="
  const r = await fetch('/__ipc/fs/read_bytes', {method: 'POST', body: JSON.stringify({path: '$file'})});
  const bytes = new Uint8Array(Number(r.headers.get('Content-Length'))); const rd = r.body.getReader(); let at = 0;
  for (;;) { const c = await rd.read(); if (c.done) break; bytes.set(c.value, at); at += c.value.length; }
  let blob = new Blob([bytes], {type: 'video/mp4'});"
streamed_blob="
  const r = await fetch('/__ipc/fs/read_bytes', {method: 'POST', body: JSON.stringify({path: '$file'})});
  let blob = await r.blob();"
from_disk="
  const r = await fetch('/__ipc/service/upload', {method: 'POST', body: JSON.stringify({url: window.vantiro.serviceUrl + '/ai/video-to-pptx',
    path: '$file', file_name: 'rec.mp4', file_type: 'video/mp4', fields: $fields, api_key: 'bench'})});
  if (!r.ok) throw new Error(await r.text());
  const rd = r.body.getReader(); let last = 0;
  for (;;) { const c = await rd.read(); if (c.done) break; last = c.value[c.value.length - 5] ?? last; }"

rows=()
for variant in from_disk read_whole streamed_blob; do
  case $variant in
    from_disk) label="desktop uploads from disk (now)"; script=$from_disk ;;
    read_whole) label="page reads it whole, then XHR (before)"; script="$read_whole $page_post" ;;
    streamed_blob) label="page takes a Blob of the stream, XHR"; script="$streamed_blob $page_post" ;;
  esac
  # A fresh app for each, so that one's leftovers do not count against the next.
  caps=$(jq -n --arg bin "$app" '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: ["--automation"]}}}}')
  SID=$(wd POST /session "$caps" | jq -r '.value.sessionId // empty')
  [[ -n "$SID" ]] || { echo "bench: no session" >&2; exit 1; }
  wd POST "/session/$SID/timeouts" '{"script": 600000}' >/dev/null
  wait_for 'document.readyState === "complete" && !!window.vantiro' >/dev/null
  sleep 3
  row=$(upload "$variant" "$script") || { session_end; exit 1; }
  session_end
  sleep 1
  rows+=("$label|$row")
done

echo "web-process memory added while a ${mb} MB recording uploads (PSS of WebKitWebProcess, goal <= 50 MB)"
printf '  %-40s %10s %10s %10s %8s\n' "form" "before MB" "peak MB" "added MB" "seconds"
for row in "${rows[@]}"; do
  IFS='|' read -r label numbers <<<"$row"
  read -r before peak seconds <<<"$numbers"
  printf '  %-40s %10s %10s %10s %8s\n' "$label" "$before" "$peak" "$((peak - before))" "$seconds"
done
