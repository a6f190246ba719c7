#!/usr/bin/env bash
# bench/desktop/run.sh — vantiro-desktop against a bare WebKitGTK window (the peer, built
# from bench/desktop/bare_webview.cpp) in the same run, both driven through
# WebKitWebDriver on a virtual display: bridge throughput page->native and native->page
# for 100 MB, round-trip time of a small command (also while a 100 MB file is read),
# launch to first paint, idle memory. Both programs read the 100 MB as the interface reads
# a file: pieces asked for one after the other into one buffer sized from X-File-Size.
# The peer's figures are the raw WebKit URI-scheme transport and a static page.
# Environment: VANTIRO_BIN_DIR (default build/bin), BENCH_MB (100), BENCH_PINGS (300),
# BENCH_TRIES (3: the transfers count their fastest of this many runs), BENCH_LAUNCHES (5:
# first paint is the median of this many launches of each).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ "${VANTIRO_TEST_ENV:-}" != "1" ]]; then
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi
bin=${VANTIRO_BIN_DIR:-$root/build/bin}
app=$bin/vantiro-desktop
peer=$bin/vantiro-bench-bare-webview
mb=${BENCH_MB:-100}
pings=${BENCH_PINGS:-300}
tries=${BENCH_TRIES:-3}
launches=${BENCH_LAUNCHES:-5}
for program in "$app" "$peer"; do
  [[ -x "$program" ]] || { echo "bench: $program is not built" >&2; exit 1; }
done
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# Bytes asked for per request of a download, as the interface reads files.
piece_bytes=$((4 * 1048576))

WD_PORT=$((20000 + RANDOM % 30000))
WebKitWebDriver --port="$WD_PORT" >"$VANTIRO_TEST_TMP/bench-webdriver.log" 2>&1 &
driver=$!
trap 'kill $driver 2>/dev/null; wait $driver 2>/dev/null' EXIT
source "$root/e2e/webdriver.sh"
for _ in $(seq 100); do wd GET /status 2>/dev/null | jq -e .value.ready >/dev/null 2>&1 && break; sleep 0.1; done

now_ms() { date +%s%3N; }

# Proportional set size of a process and all its descendants (the WebKit web and network
# processes are children of the UI process), in MB.
tree_pss_mb() {
  local total=0 pid queue=("$1")
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    local pss
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${pss:-0}))
    for child in $(pgrep -P "$pid"); do queue+=("$child"); done
  done
  echo "scale=1; $total / 1024" | bc
}

# launch_and_paint BINARY [EXTRA_ARGS_JSON] — starts a session (sets SID) and sets PAINT_MS:
# the milliseconds from asking WebKitWebDriver for it to the page's first contentful paint: the
# first frame with text or pictures (the interface draws nothing until it knows whether
# someone is signed in). It may come after the load event, so the page is watched until it
# happens.
launch_and_paint() {
  local binary=$1 extra=${2:-[]}
  local caps start paint
  caps=$(jq -n --arg bin "$binary" --argjson extra "$extra" \
    '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $bin, args: (["--automation"] + $extra)}}}}')
  start=$(now_ms)
  SID=$(wd POST /session "$caps" | jq -r '.value.sessionId // empty')
  [[ -n "$SID" ]] || { echo "bench: no session for $binary" >&2; return 1; }
  wd POST "/session/$SID/timeouts" '{"script": 300000}' >/dev/null
  wait_for 'document.readyState === "complete"' >/dev/null
  paint=$(js 'const report = e => done(performance.timeOrigin + e.startTime);
              const seen = performance.getEntriesByName("first-contentful-paint")[0];
              if (seen) report(seen);
              else new PerformanceObserver((list, observer) => {
                const e = list.getEntriesByName("first-contentful-paint")[0];
                if (e) { observer.disconnect(); report(e); }
              }).observe({type: "paint", buffered: true});')
  PAINT_MS=$(echo "$paint - $start" | bc | cut -d. -f1)
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# measure BINARY UP_JS PIECE_JS PING_JS — prints "pss_mb up_ms down_ms ping_ms busy_ms".
# PIECE_JS is a fetch of `n` bytes of the download from offset `at`, whose answer names the
# whole size in X-File-Size.
measure() {
  local binary=$1 up=$2 piece=$3 ping=$4
  # The download: pieces one after the other into one buffer; resolves to the bytes read.
  local read_all="const readAll = async () => { let out = null; let at = 0; const n = $piece_bytes;
    for (;;) { const r = await $piece; if (!r.ok) throw new Error('status ' + r.status);
      if (!out) out = new Uint8Array(Number(r.headers.get('X-File-Size')));
      const rd = r.body.getReader(); let got = 0;
      for (;;) { const c = await rd.read(); if (c.done) break; out.set(c.value, at + got); got += c.value.length; }
      at += got; if (got < n || at >= out.length) return at; } };"
  launch_and_paint "$binary" || return 1
  sleep 5
  # Idle memory: the median of three readings two seconds apart.
  local pid pss
  pid=$(pgrep -n -f "^$binary --automation")
  pss=$( (tree_pss_mb "$pid"; sleep 2; tree_pss_mb "$pid"; sleep 2; tree_pss_mb "$pid") | sort -n | sed -n 2p)
  local up_ms down_ms ping_ms
  # Each transfer runs $tries times and the fastest counts: on a machine shared with other
  # work one run moves with the load far more than the two programs differ.
  up_ms=$(js "const buf = new Uint8Array($mb * 1048576); for (let i = 0; i < buf.length; i += 4096) buf[i] = i & 255;
              (async () => { let best = Infinity; for (let i = 0; i < $tries; i++) { const t0 = performance.now();
                const r = await $up; await r.text(); if (!r.ok) return done(-1); best = Math.min(best, performance.now() - t0); }
                done(best); })().catch(() => done(-1));")
  down_ms=$(js "$read_all (async () => { let best = Infinity; for (let i = 0; i < $tries; i++) { const t0 = performance.now();
                  if (await readAll() !== $mb * 1048576) return done(-1); best = Math.min(best, performance.now() - t0); }
                  done(best); })().catch(() => done(-1));")
  ping_ms=$(js "(async () => { const t0 = performance.now(); for (let i = 0; i < $pings; i++) await $ping.then(r => r.text());
                done((performance.now() - t0) / $pings); })();")
  # Responsiveness while a big file is read: the slowest small round trip meanwhile.
  local busy_ms
  busy_ms=$(js "$read_all const big = readAll();
                let finished = false; big.then(() => { finished = true; }, () => { finished = true; });
                (async () => { let worst = 0; while (!finished) { const t0 = performance.now(); await $ping.then(r => r.text());
                  worst = Math.max(worst, performance.now() - t0); await new Promise(ok => setTimeout(ok, 20)); } done(worst); })();")
  session_end
  echo "$pss $up_ms $down_ms $ping_ms $busy_ms"
}

# One launch of each first, not counted: it starts the session services that either
# program may activate on the bus (accessibility bus, portals), which a desktop session
# already runs, so that neither pays for them in its figures.
warm_up() {
  launch_and_paint "$1" || true
  session_end
}
warm_up "$app"
warm_up "$peer"

echo "bench: vantiro-desktop vs bare WebKitGTK ($mb MB transfers, $pings round trips, first paint: median of $launches launches) — $(basename "$bin")"

# Launch to first paint, launches taken in turn so that a change of load hits all three
# alike. The second peer is the bare page drawing only once its native side has answered
# one request: the least any page does that must ask before it shows, as the interface
# must (it draws nothing until the keychain has been asked for a stored key). WebKit's
# first frame comes right after the load; a page with nothing to draw by then shows in a
# later frame, which waits while the compositor starts.
declare -a app_paints=() peer_paints=() asking_paints=()
for _ in $(seq "$launches"); do
  launch_and_paint "$app" || exit 1
  app_paints+=("$PAINT_MS")
  session_end
  launch_and_paint "$peer" || exit 1
  peer_paints+=("$PAINT_MS")
  session_end
  launch_and_paint "$peer" '["--ask-first"]' || exit 1
  asking_paints+=("$PAINT_MS")
  session_end
done
a_paint=$(printf '%s\n' "${app_paints[@]}" | median)
p_paint=$(printf '%s\n' "${peer_paints[@]}" | median)
k_paint=$(printf '%s\n' "${asking_paints[@]}" | median)
app_row=$(measure "$app" \
  "fetch('/__ipc/fs/write_bytes?path=bench.bin', {method: 'POST', body: buf})" \
  "fetch('/__ipc/fs/read_bytes', {method: 'POST', body: JSON.stringify({path: 'bench.bin', offset: at, length: n})})" \
  "fetch('/__ipc/invoke/get_settings', {method: 'POST', body: '{}'})") || exit 1
rm -f "$HOME/bench.bin"
peer_row=$(measure "$peer" \
  "fetch('/sink', {method: 'POST', body: buf})" \
  "fetch('/blob?size=' + ($mb * 1048576) + '&offset=' + at + '&length=' + n)" \
  "fetch('/ping', {method: 'POST', body: '{}'})") || exit 1

read -r a_pss a_up a_down a_ping a_busy <<<"$app_row"
read -r p_pss p_up p_down p_ping p_busy <<<"$peer_row"
rate() { echo "scale=0; $mb * 1000 / $1" | bc 2>/dev/null || echo "?"; }
ratio() { echo "scale=2; $1 / $2" | bc 2>/dev/null || echo "?"; }
printf '%-34s %14s %14s %8s\n' "figure" "vantiro" "bare webkit" "ratio"
printf '%-34s %11s MB/s %11s MB/s %8s\n' "page -> native, ${mb} MB" "$(rate "$a_up")" "$(rate "$p_up")" "$(ratio "$(rate "$a_up")" "$(rate "$p_up")")"
printf '%-34s %11s MB/s %11s MB/s %8s\n' "native -> page, ${mb} MB" "$(rate "$a_down")" "$(rate "$p_down")" "$(ratio "$(rate "$a_down")" "$(rate "$p_down")")"
printf '%-34s %13.3f ms %11.3f ms %8s\n' "round trip, small command" "$a_ping" "$p_ping" "$(ratio "$a_ping" "$p_ping")"
printf '%-34s %13.1f ms %11.1f ms %8s\n' "slowest round trip during download" "$a_busy" "$p_busy" "$(ratio "$a_busy" "$p_busy")"
printf '%-34s %14s %14s %8s\n' "launch to first paint (ms)" "$a_paint" "$p_paint" "$(ratio "$a_paint" "$p_paint")"
printf '%-34s %14s %14s %8s\n' "  vs a bare page that asks first" "$a_paint" "$k_paint" "$(ratio "$a_paint" "$k_paint")"
printf '%-34s %14s %14s %8s\n' "idle memory, PSS with children (MB)" "$a_pss" "$p_pss" "$(ratio "$a_pss" "$p_pss")"

# The web process's memory while a recording uploads (its own app sessions and sink).
kill $driver 2>/dev/null; wait $driver 2>/dev/null
bash "$here/upload_memory.sh"
