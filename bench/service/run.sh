#!/usr/bin/env bash
# Benchmarks of vantiro-service, each against a peer measured in the same run:
#   1. upload of a 300 MB recording: throughput and the service's peak memory, against
#      curl's own upload to a plain sink on this machine, and to a sink that also stores
#      the body in a file (one thread that reads and writes in turn);
#   2. deck generation time per minute of recording, against FFmpeg decoding the same file;
#   3. rendering a 10-slide deck to pictures, cold and warm, against LibreOffice's own
#      command-line conversion of the same deck to PDF;
#   4. the service's peak memory while it makes a deck of a long recording that shows
#      hundreds of distinct screens, against FFmpeg decoding the same file, and how long a
#      SIGTERM takes to stop it in the middle of such a generation;
#   5. a burst of clients (load_client.cpp): requests per second and p50/p99/max latency of
#      reads alone and of reads beside sign-ins (one request in ten), with 1, 10 and 50
#      clients at once, and the service's peak memory;
#   6. a team's instances on one PostgreSQL database (team.sh): job claims and cloud-job
#      throughput with 1, 2 and 3 instances against one, and the API on one and on three.
# Uses the service from build/bin (or $VANTIRO_BIN). On demand only: `make bench`.
# `run.sh 4` runs the fourth only (any list of numbers); BENCH_LONG_MINUTES sets its length.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${VANTIRO_BIN:-$root/build/bin}
[[ -x "$bin/vantiro-service" ]] || { echo "bench/service: $bin/vantiro-service is not built" >&2; exit 1; }
work=$(mktemp -d /tmp/vantiro-bench-service.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home && mkdir -p "$HOME"

sections=("$@")
((${#sections[@]})) || sections=(1 2 3 4 5 6)
want() { [[ " ${sections[*]} " == *" $1 "* ]]; }

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }
peak_mb() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

# A service on a free port with a fresh data folder; sets $port, $pid and $key.
start_service() {
  local data=$work/data-$1
  port=$(( 20000 + RANDOM % 20000 ))
  "$bin/vantiro-service" --port "$port" --data "$data" >"$work/service-$1.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 200); do grep -q "listening on" "$work/service-$1.log" && break; sleep 0.05; done
  grep -q "listening on" "$work/service-$1.log" || { cat "$work/service-$1.log" >&2; exit 1; }
  curl -sf -o /dev/null -X POST "http://127.0.0.1:$port/register" -H 'Content-Type: application/json' \
    -d '{"email":"bench@example.com","password":"bench password","client":"vantiro"}'
  local token
  token=$(grep -ho 'token=[A-Za-z0-9_-]*' "$data"/outbox/*.eml | head -1 | cut -d= -f2)
  key=$(curl -sf "http://127.0.0.1:$port/verify?token=$token" | sed 's/.*"api_key":"\([^"]*\)".*/\1/')
}
stop_service() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

# A recording of screens that change every `$2` seconds, `$1` seconds long, 1280x720 at
# 15 fps with a moving pointer, encoded like the recorder does (x264 veryfast).
make_recording() {
  local seconds=$1 every=$2 out=$3 chain="" i n
  n=$(( seconds / every ))
  for ((i = 0; i < n; i++)); do
    local x=$(( (i * 97) % 900 )) y=$(( (i * 61) % 400 )) w=$(( 200 + (i * 53) % 300 ))
    chain+="${chain:+,}drawbox=x=$x:y=$y:w=$w:h=220:color=black:t=fill:enable='between(t,$((i*every)),$(((i+1)*every))-0.01)'"
    chain+=",drawbox=x=80:y=$(( 40 + (i * 37) % 600 )):w=1100:h=40:color=gray:t=fill:enable='between(t,$((i*every)),$(((i+1)*every))-0.01)'"
  done
  ffmpeg -y -hide_banner -loglevel error -f lavfi -i \
    "color=white:s=1280x720:r=15:d=$seconds[bg];color=black:s=20x20:r=15:d=$seconds[p];[bg]$chain[s];[s][p]overlay=x='mod(t*200,1200)':y='200+150*sin(t)'" \
    -c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p "$out"
}

rss_mb() { awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

if want 1 || want 2 || want 3; then
echo "preparing test media..."
cc -O2 -o "$work/upload_sink" "$root/bench/service/upload_sink.c"
# About 300 MB: 60 s at a constant 42 Mbit/s.
ffmpeg -y -hide_banner -loglevel error -f lavfi -i testsrc2=s=1280x720:r=15:d=60 -c:v libx264 \
  -preset ultrafast -b:v 42M -minrate 42M -maxrate 42M -bufsize 42M -x264-params nal-hrd=cbr \
  "$work/big.mp4"
make_recording 120 15 "$work/meeting.mp4"
big_mb=$(( $(stat -c %s "$work/big.mp4") / 1048576 ))

fi

# 1. Upload.
if want 1; then
# Starts upload_sink with the given arguments and uploads the recording to it; sets
# $sink_s (seconds) and $sink_peak (peak RSS MB).
sink_upload() {
  rm -f "$work/sink.port"
  "$work/upload_sink" "$@" >"$work/sink.port" &
  local sink_pid=$! sink_port
  pids+=("$sink_pid")
  for _ in $(seq 100); do [[ -s "$work/sink.port" ]] && break; sleep 0.02; done
  sink_port=$(cat "$work/sink.port")
  sink_s=$(curl -s -o /dev/null -H 'Expect:' -T "$work/big.mp4" -w '%{time_total}' "http://127.0.0.1:$sink_port/upload")
  sink_peak=$(peak_mb "$sink_pid")
}
sink_upload
plain_s=$sink_s plain_peak=$sink_peak
sink_upload "$work/sink-stored.mp4"
store_s=$sink_s store_peak=$sink_peak
cmp -s "$work/big.mp4" "$work/sink-stored.mp4" || { echo "bench/service: the storing sink kept a different file" >&2; exit 1; }
rm -f "$work/sink-stored.mp4"

start_service upload
# Resident memory sampled while the upload is being received (until the service logs it):
# the high-water mark alone would show the 64 MiB that Argon2id took at sign-up.
baseline_mb=$(rss_mb "$pid")
(
  max=0
  until grep -q " received in " "$work/service-upload.log"; do
    now_mb=$(rss_mb "$pid" 2>/dev/null || echo 0)
    (( now_mb > max )) && max=$now_mb
    sleep 0.02
  done
  echo "$max" >"$work/upload-rss"
) &
sampler=$!
curl -s -o "$work/big.pptx" -H 'Expect:' -H "X-API-Key: $key" -F "file=@$work/big.mp4;type=video/mp4" \
  "http://127.0.0.1:$port/ai/video-to-pptx"
wait "$sampler"
received_ms=$(sed -n 's/.* received in \([0-9]*\) ms/\1/p' "$work/service-upload.log" | tail -1)
service_peak=$(cat "$work/upload-rss")
stop_service
service_s=$(echo "scale=3; $received_ms / 1000" | bc -l)

printf "\nupload of a %d MB recording\n" "$big_mb"
printf "  %-44s %8s %10s %12s\n" "" "seconds" "MB/s" "peak RSS MB"
printf "  %-44s %8.2f %10.0f %12s\n" "curl to a plain sink (peer)" "$plain_s" "$(echo "$big_mb / $plain_s" | bc -l)" "$plain_peak"
printf "  %-44s %8.2f %10.0f %12s\n" "curl to a sink that stores the body (peer)" "$store_s" "$(echo "$big_mb / $store_s" | bc -l)" "$store_peak"
printf "  %-44s %8.2f %10.0f %12s\n" "vantiro-service receiving it" "$service_s" "$(echo "$big_mb / $service_s" | bc -l)" "$service_peak"
printf "  throughput ratio service/peer: %s; service RSS %s MB before, peak %s MB while receiving (%s of the upload)\n" \
  "$(ratio "$plain_s" "$service_s")" "$baseline_mb" "$service_peak" "$(ratio "$service_peak" "$big_mb")"
printf "  throughput ratio service/storing sink: %s\n" "$(ratio "$store_s" "$service_s")"

fi

# 2 and 3 share a service: the deck of the first is rendered by the second.
if want 2 || want 3; then
# 2. Generation per minute of recording.
t0=$(now)
ffmpeg -hide_banner -loglevel error -i "$work/meeting.mp4" -f null -
decode_s=$(elapsed "$t0" "$(now)")
start_service generate
t0=$(now)
curl -sf -o "$work/deck.pptx" -H "X-API-Key: $key" -F "file=@$work/meeting.mp4;type=video/mp4" \
  -F max_slides=10 -F speaker_notes=true -F 'slide_hints=Meeting title: Benchmark
Agenda: Eight screens' "http://127.0.0.1:$port/ai/video-to-pptx"
generate_s=$(elapsed "$t0" "$(now)")
slides=$(unzip -l "$work/deck.pptx" | grep -c 'ppt/slides/slide[0-9]*.xml$')

printf "\ndeck from a 2-minute 1280x720 recording (%d slides)\n" "$slides"
printf "  %-36s %8s %14s\n" "" "seconds" "s per minute"
printf "  %-36s %8.2f %14.2f\n" "ffmpeg decoding the file (peer)" "$decode_s" "$(echo "$decode_s / 2" | bc -l)"
printf "  %-36s %8.2f %14.2f\n" "vantiro-service /ai/video-to-pptx" "$generate_s" "$(echo "$generate_s / 2" | bc -l)"
printf "  ratio service/peer: %s\n" "$(ratio "$generate_s" "$decode_s")"

# 3. Rendering the deck (10 slides): the first request starts the workers.
render() {
  local t0
  t0=$(now)
  curl -sf -o "$work/pictures.zip" -H "X-API-Key: $key" -F "file=@$work/deck.pptx;filename=slides.pptx" \
    -F dpi=150 "http://127.0.0.1:$port/ai/pptx-to-images"
  elapsed "$t0" "$(now)"
}
cold_s=$(render)
warm_s=$(render)
pictures=$(unzip -l "$work/pictures.zip" | grep -c 'slide_[0-9]*\.png$')
stop_service
soffice_run() {
  local t0
  t0=$(now)
  soffice --headless "-env:UserInstallation=file://$work/lo-profile" --convert-to pdf \
    --outdir "$work/pdf" "$work/deck.pptx" >/dev/null 2>&1
  elapsed "$t0" "$(now)"
}
soffice_cold=$(soffice_run)
soffice_warm=$(soffice_run)

printf "\nrendering the %d-slide deck to %d PNG pictures at 150 dpi\n" "$slides" "$pictures"
printf "  %-44s %8s\n" "" "seconds"
printf "  %-44s %8.2f\n" "soffice --convert-to pdf, new profile (peer)" "$soffice_cold"
printf "  %-44s %8.2f\n" "soffice --convert-to pdf, profile exists (peer)" "$soffice_warm"
printf "  %-44s %8.2f\n" "vantiro-service, cold (starts the worker)" "$cold_s"
printf "  %-44s %8.2f\n" "vantiro-service, warm" "$warm_s"
printf "  ratios service/peer: cold %s, warm %s\n" "$(ratio "$cold_s" "$soffice_cold")" "$(ratio "$warm_s" "$soffice_warm")"

fi

# 4. Memory of a long generation. The screens are textured (as real ones are: text,
# pictures), so each one's PNG is as large as a real screen's; a box moves to a new place
# every 4 seconds, each place a distinct screen.
if want 4; then
long_minutes=${BENCH_LONG_MINUTES:-20}
long_seconds=$((long_minutes * 60))
ffmpeg -y -hide_banner -loglevel error -f lavfi -i \
  "color=gray:s=1280x720:r=15:d=$long_seconds,noise=alls=24:allf=u[bg];color=black:s=260x200:r=15:d=$long_seconds[a];color=navy:s=180x140:r=15:d=$long_seconds[b];[bg][a]overlay=x='mod(floor(t/4)*397,1000)':y='mod(floor(t/4)*211,500)'[s1];[s1][b]overlay=x='mod(floor(t/4)*613+500,1100)':y='mod(floor(t/4)*89+300,560)'" \
  -c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p "$work/long.mp4"
long_mb=$(( $(stat -c %s "$work/long.mp4") / 1048576 ))

# Peak resident memory of a process, sampled until it ends (the high-water mark itself is
# gone with the process).
sample_peak() {
  local pid=$1 max=0 now_kb
  while kill -0 "$pid" 2>/dev/null; do
    now_kb=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    (( ${now_kb:-0} > max )) && max=$now_kb
    sleep 0.05
  done
  echo $(( max / 1024 ))
}
ffmpeg -hide_banner -loglevel error -i "$work/long.mp4" -f null - &
ffmpeg_pid=$!
ffmpeg_peak=$(sample_peak "$ffmpeg_pid")
wait "$ffmpeg_pid" || true

start_service long
baseline_mb=$(rss_mb "$pid")
(
  max=0
  while ! grep -q "video-to-pptx: [0-9]* slides" "$work/service-long.log"; do
    now_mb=$(rss_mb "$pid" 2>/dev/null || echo 0)
    (( now_mb > max )) && max=$now_mb
    sleep 0.05
  done
  echo "$max" >"$work/long-rss"
) &
sampler=$!
t0=$(now)
curl -sf -o "$work/long.pptx" -H 'Expect:' -H "X-API-Key: $key" -F "file=@$work/long.mp4;type=video/mp4" \
  -F max_slides=20 "http://127.0.0.1:$port/ai/video-to-pptx"
long_s=$(elapsed "$t0" "$(now)")
wait "$sampler"
long_peak=$(cat "$work/long-rss")
screens=$(sed -n 's/.*video-to-pptx: [0-9]* slides, \([0-9]*\) screens.*/\1/p' "$work/service-long.log" | tail -1)

# The same generation again, stopped by SIGTERM a few seconds in.
curl -s -o /dev/null -H 'Expect:' -H "X-API-Key: $key" -F "file=@$work/long.mp4;type=video/mp4" \
  -F max_slides=20 "http://127.0.0.1:$port/ai/video-to-pptx" &
pids+=($!)
until (( $(grep -c "video-to-pptx: user" "$work/service-long.log") >= 2 )); do sleep 0.05; done
sleep 3
t0=$(now)
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
stop_s=$(elapsed "$t0" "$(now)")

printf "\ndeck from a %d-minute 1280x720 recording (%d MB) with a new screen every 4 s (%s in the deck)\n" \
  "$long_minutes" "$long_mb" "${screens:-?} pictures"
printf "  %-44s %8s %12s\n" "" "seconds" "peak RSS MB"
printf "  %-44s %8s %12s\n" "ffmpeg decoding the file (peer)" "" "$ffmpeg_peak"
printf "  %-44s %8.2f %12s\n" "vantiro-service /ai/video-to-pptx" "$long_s" "$long_peak"
printf "  service RSS %s MB before; peak ratio service/peer: %s\n" "$baseline_mb" "$(ratio "$long_peak" "$ffmpeg_peak")"
printf "  SIGTERM in the middle of the generation: stopped in %.2f s\n" "$stop_s"
fi

# 5. A burst of clients. Each client sends its requests one after another on a kept-alive
# connection, all clients starting at once; the sign-ins use the account's real password,
# so each one costs an Argon2id check.
if want 5; then
per_client=${BENCH_LOAD_REQUESTS:-40}
c++ -O2 -std=c++20 -pthread -o "$work/load_client" "$root/bench/service/load_client.cpp"
printf "
a burst of clients on one service, %d requests each (reads: GET /credits; sign-ins: POST /login)
" "$per_client"
printf "  %-26s %7s %7s %8s %8s %8s %7s %5s
" "" "clients" "req/s" "p50 ms" "p99 ms" "max ms" "failed" "503"
for mix in reads sign-ins; do
  start_service "load-$mix"
  every=0
  [[ $mix == sign-ins ]] && every=10
  for clients in 1 10 50; do
    "$work/load_client" "$port" "$key" bench@example.com "bench password" "$clients" "$per_client" "$every" \
      >"$work/load.out" || true
    while read -r kind count rate p50 p99 max failed busy; do
      [[ $mix == reads && $kind != reads ]] && continue
      case "$mix/$kind" in
        reads/reads) label="reads alone" ;;
        sign-ins/all) label="all, one in ten a sign-in" ;;
        sign-ins/reads) label="  reads beside sign-ins" ;;
        sign-ins/sign-ins) label="  sign-ins" ;;
      esac
      printf "  %-26s %7d %7.0f %8.1f %8.1f %8.1f %7d %5d\n" "$label" "$clients" "$rate" "$p50" "$p99" "$max" "$failed" "$busy"
    done <"$work/load.out"
  done
  printf "  service peak memory (VmHWM) over the %s runs: %s MB\n" "$mix" "$(peak_mb "$pid")"
  stop_service
done
fi

if want 6; then
  VANTIRO_BIN=$bin bash "$root/bench/service/team.sh"
fi
