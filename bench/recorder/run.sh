#!/usr/bin/env bash
# Benchmark: vantiro-recorder against the ffmpeg command line doing the same job (x11grab
# at 15 fps with the pointer, the default sink's monitor and the default source, scaled to
# 1280 wide, yuv420p, libx264 High 500k keyint 30, AAC 96k), one after the other in one
# run, on a still screen and on a moving one (a full-screen test picture at 15 fps).
# ffmpeg runs twice: with libx264's default preset, and with the recorder's own
# ("veryfast", "zerolatency").
#
# Measured per run: CPU seconds (user + system, the recording process alone) per recorded
# minute, bytes per recorded minute (both from the file's own duration), and the time
# from the stop request to the process's exit with a finished file.
#
# Then the Wayland rows: vantiro-recorder in the headless Wayland session of
# scripts/wayland-env.sh (ScreenCast portal, PipeWire), still, moving (the whole screen
# changing colour about 15 times a second) and moving-60 (a full-screen window that
# changes colour with every frame the compositor draws, 60 a second: more frames than
# the recording keeps), its CPU per recorded minute against the X11 path's (the vantiro
# rows above; moving-60 against the moving one) on the same machine in the same run.
#
#   bash bench/recorder/run.sh                 # 30-second recordings
#   BENCH_SECONDS=20 bash bench/recorder/run.sh
#   VANTIRO_RECORDER=build-x/bin/vantiro-recorder bash bench/recorder/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [[ "${1:-}" != "--inside" && "${1:-}" != "--inside-wayland" ]]; then
  # Both parts leave their rows here; the Wayland part runs as the session's own user.
  rows=$(mktemp -d /tmp/vantiro-bench-rows.XXXXXX)
  trap 'rm -rf "$rows"' EXIT
  chmod 777 "$rows"
  BENCH_ROWS=$rows bash "$root/scripts/test-env.sh" bash "$0" --inside
  # The 60-frames-a-second window, built with the GTK the desktop needs anyway.
  gcc -O2 -o "$rows/moving-window" "$root/bench/recorder/moving_window.c" \
    $(pkg-config --cflags --libs gtk+-3.0) || { echo "bench: cannot build the moving window" >&2; exit 1; }
  if ! BENCH_ROWS=$rows BENCH_MOVING_WINDOW=$rows/moving-window \
    bash "$root/scripts/wayland-env.sh" bash "$0" --inside-wayland; then
    echo "bench: no Wayland rows (the Wayland session did not start or a recording failed)"
    exit 0
  fi
  cat "$rows"/x11 "$rows"/wayland | awk -v seconds="${BENCH_SECONDS:-30}" '
    { cpu = ($4 + $5) / ($3 / 60); key[$1 " " $2] = cpu; n[NR] = $1 " " $2; c[NR] = cpu; d[NR] = $3 }
    END {
      printf "\nWayland (ScreenCast portal + PipeWire) against X11, %d-second recordings\n\n", seconds
      printf "| screen | source | recorded s | CPU s per min | CPU vs X11 |\n|---|---|---|---|---|\n"
      for (i = 1; i <= NR; i++) {
        split(n[i], f, " ")
        x11 = (f[1] " x11") in key ? key[f[1] " x11"] : key["moving x11"]
        printf "| %s | %s | %.1f | %.2f | %.2f |\n", f[1], f[2], d[i], c[i], c[i] / x11
      }
    }'
  exit 0
fi

recorder=${VANTIRO_RECORDER:-$root/build/bin/vantiro-recorder}
seconds=${BENCH_SECONDS:-30}
[[ -x "$recorder" ]] || { echo "bench: $recorder not built (make build)" >&2; exit 1; }
work=$(mktemp -d /tmp/vantiro-bench.XXXXXX)
helpers=()
cleanup() {
  local pid
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${helpers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A test sink sleeps up to 2 s between blocks while nobody listens closely; a reader with a
# short latency keeps both awake, so neither recorder loses its first seconds of sound.
for monitor in "$VANTIRO_TEST_SPEAKER_SINK.monitor" "$VANTIRO_TEST_MIC_SINK.monitor"; do
  parec --latency-msec=20 -d "$monitor" >/dev/null 2>&1 &
  helpers+=($!)
done
if [[ "$1" == "--inside-wayland" ]]; then
  # The screen is chosen once, as a user does ahead of recording.
  [[ $("$recorder" --choose-screen) == OK ]] || { echo "bench: choosing the screen failed" >&2; exit 1; }
fi
sox -n -r 48000 -c 2 "$work/speaker.wav" synth $((seconds + 20)) sine 300-3000 vol 0.4 2>/dev/null
sox -n -r 44100 -c 1 "$work/mic.wav" synth $((seconds + 20)) pinknoise vol 0.3 2>/dev/null
sleep 2.5

now_ms() { date +%s%3N; }
duration_of() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }

# run_vantiro FILE CPU_FILE -> prints "stop_ms"
run_vantiro() {
  local file=$1 cpu=$2 line t0
  coproc REC { /usr/bin/time -f '%U %S' -o "$cpu" "$recorder" 2>/dev/null; }
  echo "start $file" >&"${REC[1]}"
  read -r -t 15 line <&"${REC[0]}" || true
  [[ "$line" == OK* ]] || { echo "bench: recorder answered '$line'" >&2; return 1; }
  sleep "$seconds"
  t0=$(now_ms)
  echo stop >&"${REC[1]}"
  read -r -t 10 line <&"${REC[0]}" || true
  wait "$REC_PID" 2>/dev/null || true
  echo $(($(now_ms) - t0))
}

# run_ffmpeg FILE CPU_FILE [extra x264 options...] -> prints "stop_ms"
run_ffmpeg() {
  local file=$1 cpu=$2 t0
  shift 2
  coproc FF {
    /usr/bin/time -f '%U %S' -o "$cpu" ffmpeg -hide_banner -loglevel error -y \
      -thread_queue_size 1024 -f x11grab -framerate 15 -draw_mouse 1 -video_size 1920x1080 -i "$DISPLAY" \
      -thread_queue_size 1024 -f pulse -i "$VANTIRO_TEST_SPEAKER_SINK.monitor" \
      -thread_queue_size 1024 -f pulse -i default \
      -map 0:v -map 1:a -map 2:a -vf scale=1280:-2 -pix_fmt yuv420p \
      -c:v libx264 -profile:v high -b:v 500k -g 30 "$@" \
      -c:a aac -b:a 96k -ar 48000 -ac 2 "$file" 2>/dev/null
  }
  sleep "$seconds"
  t0=$(now_ms)
  echo q >&"${FF[1]}"
  wait "$FF_PID" 2>/dev/null || true
  echo $(($(now_ms) - t0))
}

# The whole Wayland screen changing colour about 15 times a second, until killed.
wayland_moving_screen() {
  local i=0
  while true; do
    swaymsg output HEADLESS-1 bg "#$(printf '%06x' $(((i * 0x3f7a19) & 0xffffff)))" solid_color \
      >/dev/null
    i=$((i + 1))
    sleep 0.066
  done
}

if [[ "$1" == "--inside-wayland" ]]; then
  for scene in still moving moving-60; do
    screen_pid=
    if [[ $scene == moving ]]; then
      wayland_moving_screen &
      screen_pid=$!
      helpers+=("$screen_pid")
      sleep 1
    elif [[ $scene == moving-60 ]]; then
      "$BENCH_MOVING_WINDOW" >/dev/null 2>&1 &
      screen_pid=$!
      helpers+=("$screen_pid")
      sleep 1.5
    fi
    paplay -d "$VANTIRO_TEST_SPEAKER_SINK" "$work/speaker.wav" >/dev/null 2>&1 &
    speaker=$!
    paplay -d "$VANTIRO_TEST_MIC_SINK" "$work/mic.wav" >/dev/null 2>&1 &
    mic=$!
    sleep 0.5
    file="$work/$scene-wayland.mp4" cpu="$work/$scene-wayland.cpu"
    run_vantiro "$file" "$cpu" >/dev/null
    kill "$speaker" "$mic" 2>/dev/null || true
    wait "$speaker" "$mic" 2>/dev/null || true
    if [[ -n $screen_pid ]]; then kill "$screen_pid" 2>/dev/null || true; wait "$screen_pid" 2>/dev/null || true; fi
    read -r user sys <"$cpu"
    echo "$scene wayland $(duration_of "$file") $user $sys" >>"$BENCH_ROWS/wayland"
  done
  exit 0
fi

results=()
for scene in still moving; do
  screen_pid=
  if [[ $scene == moving ]]; then
    ffplay -hide_banner -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=15 -fs -an -noborder \
      >/dev/null 2>&1 &
    screen_pid=$!
    helpers+=("$screen_pid")
    sleep 2
  fi
  for who in vantiro ffmpeg-default ffmpeg-veryfast; do
    paplay -d "$VANTIRO_TEST_SPEAKER_SINK" "$work/speaker.wav" >/dev/null 2>&1 &
    speaker=$!
    paplay -d "$VANTIRO_TEST_MIC_SINK" "$work/mic.wav" >/dev/null 2>&1 &
    mic=$!
    sleep 0.5
    file="$work/$scene-$who.mp4" cpu="$work/$scene-$who.cpu"
    case $who in
      vantiro) stop_ms=$(run_vantiro "$file" "$cpu") ;;
      ffmpeg-default) stop_ms=$(run_ffmpeg "$file" "$cpu") ;;
      ffmpeg-veryfast) stop_ms=$(run_ffmpeg "$file" "$cpu" -preset veryfast -tune zerolatency) ;;
    esac
    kill "$speaker" "$mic" 2>/dev/null || true
    wait "$speaker" "$mic" 2>/dev/null || true
    duration=$(duration_of "$file")
    read -r user sys <"$cpu"
    results+=("$scene $who $duration $user $sys $(stat -c %s "$file") $stop_ms")
    if [[ $who == vantiro && -n "${BENCH_ROWS:-}" ]]; then
      echo "$scene x11 $duration $user $sys" >>"$BENCH_ROWS/x11"
    fi
  done
  if [[ -n $screen_pid ]]; then kill "$screen_pid" 2>/dev/null || true; wait "$screen_pid" 2>/dev/null || true; fi
done

printf '%s\n' "${results[@]}" | awk -v seconds="$seconds" '
  { scene[NR] = $1; who[NR] = $2; minutes = $3 / 60
    cpu[NR] = ($4 + $5) / minutes; mb[NR] = $6 / minutes / 1048576; stop[NR] = $7; dur[NR] = $3
    key[$1 " " $2] = cpu[NR] }
  END {
    printf "recorder benchmark: %d-second recordings, 1920x1080 display -> 1280x720\n\n", seconds
    printf "| screen | recorder | recorded s | CPU s per min | MB per min | stop to finished ms | CPU vs ffmpeg default | CPU vs ffmpeg veryfast |\n"
    printf "|---|---|---|---|---|---|---|---|\n"
    for (i = 1; i <= NR; i++)
      printf "| %s | %s | %.1f | %.2f | %.2f | %d | %.2f | %.2f |\n", scene[i], who[i], dur[i], cpu[i], mb[i], stop[i],
             cpu[i] / key[scene[i] " ffmpeg-default"], cpu[i] / key[scene[i] " ffmpeg-veryfast"]
  }'
