#!/usr/bin/env bash
# Soak of the two long-lived processes (on demand: `make soak`; see README.md here):
#   1. SOAK_RECORDINGS (100) record start/stop cycles through the desktop backend
#      (vantiro-invoke --lines: one backend, the app's command table, the real recorder);
#   2. SOAK_DECKS (200) generations through vantiro-service (POST /ai/video-to-pptx with a
#      6-second recording with sound).
# For each it prints the process's resident memory, threads and open files after a
# warm-up round and at the end, its child processes left, and the files left behind (the
# recordings folder, the service's tmp/ and render/ scratch, its TMPDIR). The goal: the end
# within 10 % of the warm-up, no child left, nothing left behind; exit 1 otherwise.
# Runs inside scripts/test-env.sh (virtual display, PulseAudio, keyring, private HOME);
# uses the programs of build/bin (or $VANTIRO_BIN).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [[ "${VANTIRO_TEST_ENV:-}" != 1 ]]; then
  exec bash "$root/scripts/test-env.sh" bash "$0" "$@"
fi
bin=${VANTIRO_BIN:-$root/build/bin}
recordings=${SOAK_RECORDINGS:-100}
decks=${SOAK_DECKS:-200}
for program in vantiro-invoke vantiro-recorder vantiro-service; do
  [[ -x "$bin/$program" ]] || { echo "soak: $bin/$program is not built" >&2; exit 1; }
done
# In a sanitizer build freed memory waits in a quarantine (256 MB by default) that would
# read as growth; without it the figures are the programs' own. Errors are still reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
work=$(mktemp -d /tmp/vantiro-soak.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

# rss_kb, threads, open files of a process, as one line "RSS THREADS FILES".
sample() {
  local pid=$1
  echo "$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status") $(awk '/^Threads/ {print $2}' "/proc/$pid/status") $(ls "/proc/$pid/fd" | wc -l)"
}
# report NAME "WARM" "HALF" "END": the three figures after the warm-up round, half-way and
# at the end. The goal is the end within 10 % of the warm-up; the change over the second
# half tells a leak (still growing) from caches and allocator arenas that fill once.
report() {
  local name=$1 warm half end
  read -r -a warm <<<"$2"
  read -r -a half <<<"$3"
  read -r -a end <<<"$4"
  local labels=("resident memory (kB)" "threads" "open files")
  echo "$name"
  printf '  %-22s %10s %10s %10s %9s %12s\n' "" "warm-up" "half-way" "end" "change" "second half"
  local i
  for i in 0 1 2; do
    local change second verdict=ok
    change=$(echo "scale=1; (${end[$i]} - ${warm[$i]}) * 100 / ${warm[$i]}" | bc -l)
    second=$(echo "scale=1; (${end[$i]} - ${half[$i]}) * 100 / ${half[$i]}" | bc -l)
    if (($(echo "${end[$i]} > ${warm[$i]} * 1.10" | bc -l))); then
      verdict=GROWN
      failures=$((failures + 1))
    fi
    printf '  %-22s %10s %10s %10s %8s%% %11s%% %s\n' "${labels[$i]}" "${warm[$i]}" "${half[$i]}" \
      "${end[$i]}" "$change" "$second" "$verdict"
  done
}
# left_behind NAME FOLDER: every file under FOLDER, which should hold none (the folders
# the program keeps there are its own).
left_behind() {
  local found
  found=$(find "$2" -mindepth 1 ! -type d 2>/dev/null | head -n 20)
  if [[ -n "$found" ]]; then
    echo "  left behind in $1:"
    sed 's/^/    /' <<<"$found"
    failures=$((failures + 1))
  else
    echo "  nothing left behind in $1"
  fi
}
children() { { pgrep -P "$1" || true; } | wc -l; }
# sanitizer_reports NAME LOG: a sanitizer build's reports in a process's output.
sanitizer_reports() {
  if grep -q -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$2"; then
    echo "  sanitizer reports from $1:"
    grep -E "ERROR: |SUMMARY: |runtime error:" "$2" | head -n 10 | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

# 1. Recordings through the desktop backend -----------------------------------------------
if ((recordings > 0)); then
  folder=$HOME/Vantiro/recordings
  coproc INVOKE { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    exec "$bin/vantiro-invoke" --lines 2>"$work/invoke.log"; }
  invoke_pid=$INVOKE_PID
  pids+=("$invoke_pid")
  # ask LINE: sends one command line and prints its one reply line.
  ask() {
    local reply
    echo "$1" >&"${INVOKE[1]}"
    read -r reply <&"${INVOKE[0]}" || { echo "soak: vantiro-invoke ended" >&2; cat "$work/invoke.log" >&2; exit 1; }
    echo "$reply"
  }
  cycle() {
    local name=soak-$1.mp4 reply
    reply=$(ask "start_recording_capture {\"filename\":\"$name\"}")
    [[ "$reply" == ok* ]] || { echo "soak: start $1 failed: $reply" >&2; exit 1; }
    sleep 1
    reply=$(ask "stop_recording_capture")
    [[ "$reply" == "ok \"$folder/$name\"" ]] || { echo "soak: stop $1 answered: $reply" >&2; exit 1; }
    [[ -s "$folder/$name" ]] || { echo "soak: recording $1 is empty" >&2; exit 1; }
  }
  echo "recording: $recordings start/stop cycles of 1 s each"
  cycle 0
  warm=$(sample "$invoke_pid")
  half=
  for ((i = 1; i <= recordings; i++)); do
    cycle "$i"
    ((i % 25 == 0)) && echo "  $i cycles: $(sample "$invoke_pid") (kB, threads, files)"
    ((i == recordings / 2)) && half=$(sample "$invoke_pid")
  done
  end=$(sample "$invoke_pid")
  report "vantiro-invoke --lines (the desktop backend) over $recordings recordings" "$warm" \
    "${half:-$warm}" "$end"
  left=$(children "$invoke_pid")
  echo "  recorder processes left running: $left"
  ((left == 0)) || failures=$((failures + 1))
  # The folder holds the finished recordings and nothing else (no partial or scratch file).
  expected=$((recordings + 1))
  kept=$(find "$folder" -mindepth 1 -name 'soak-*.mp4' | wc -l)
  echo "  recordings kept: $kept of $expected"
  ((kept == expected)) || failures=$((failures + 1))
  find "$folder" -mindepth 1 -name 'soak-*.mp4' -delete
  left_behind "the recordings folder" "$folder"
  exec {INVOKE[1]}>&-
  wait "$invoke_pid" 2>/dev/null || true
  sanitizer_reports vantiro-invoke "$work/invoke.log"
fi

# 2. Decks through the service ------------------------------------------------------------
if ((decks > 0)); then
  data=$work/service-data
  service_tmp=$work/service-tmp
  mkdir -p "$service_tmp"
  port=$((20000 + RANDOM % 20000))
  TMPDIR=$service_tmp "$bin/vantiro-service" --port "$port" --data "$data" >"$work/service.log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  for _ in $(seq 200); do grep -q "listening on" "$work/service.log" && break; sleep 0.05; done
  grep -q "listening on" "$work/service.log" || { cat "$work/service.log" >&2; exit 1; }
  base=http://127.0.0.1:$port
  curl -sf -o /dev/null -X POST "$base/register" -H 'Content-Type: application/json' \
    -d '{"email":"soak@example.com","password":"soak password","client":"vantiro"}'
  token=$(grep -ho 'token=[A-Za-z0-9_-]*' "$data"/outbox/*.eml | head -1 | cut -d= -f2)
  key=$(curl -sf "$base/verify?token=$token" | sed 's/.*"api_key":"\([^"]*\)".*/\1/')
  # Two screens and a tone: every step of a generation runs (screens, text, sound).
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i \
    "color=white:s=640x360:r=10:d=6,drawbox=x=40:y=40:w=400:h=60:color=black:t=fill:enable='lt(t,3)',drawbox=x=200:y=150:w=300:h=160:color=navy:t=fill:enable='gte(t,3)'" \
    -f lavfi -i sine=frequency=440:duration=6 -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
    -c:a aac -shortest "$work/meeting.mp4"
  generate() {
    local status
    status=$(curl -s -o "$work/deck.pptx" -w '%{http_code}' -H "X-API-Key: $key" \
      -F "file=@$work/meeting.mp4;type=video/mp4" -F max_slides=5 \
      -F 'slide_hints=Meeting title: Soak' "$base/ai/video-to-pptx")
    [[ "$status" == 200 ]] || { echo "soak: generation $1 answered $status" >&2; tail -n 5 "$work/service.log" >&2; exit 1; }
  }
  echo "decks: $decks generations from a 6-second recording"
  generate 0
  warm=$(sample "$service_pid")
  half=
  for ((i = 1; i <= decks; i++)); do
    generate "$i"
    ((i % 50 == 0)) && echo "  $i decks: $(sample "$service_pid") (kB, threads, files)"
    ((i == decks / 2)) && half=$(sample "$service_pid")
  done
  end=$(sample "$service_pid")
  report "vantiro-service over $decks decks" "$warm" "${half:-$warm}" "$end"
  left=$(children "$service_pid")
  echo "  worker processes left running: $left (the render workers start only for pictures)"
  ((left == 0)) || failures=$((failures + 1))
  left_behind "the service's tmp/" "$data/tmp"
  left_behind "the service's TMPDIR" "$service_tmp"
  # render/ holds the render workers' profiles; no generation puts anything there.
  left_behind "the service's render/" "$data/render"
  kill -TERM "$service_pid"
  wait "$service_pid" 2>/dev/null || true
  sanitizer_reports vantiro-service "$work/service.log"
fi

if ((failures > 0)); then
  echo "soak: $failures finding(s)" >&2
  exit 1
fi
echo "soak: flat, nothing left behind"
