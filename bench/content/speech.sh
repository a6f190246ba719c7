#!/usr/bin/env bash
# The speech rows of the content benchmark: a synthetic meeting (meeting.txt) spoken by
# espeak-ng in several voices, "Others" on the system-sound track and "You" on the
# microphone track of a recording-format MP4 (H.264 video, then two AAC 48 kHz stereo
# tracks: system sound, microphone), heard by vantiro-bench-speech.
# With VANTIRO_CONTENT_WORK (run.sh's work folder: one folder per meeting made by
# make-meeting.sh, and halves.tsv), it hears those meetings instead and prints every row
# for the tuning and the held-out half.
# Uses build/bin (or $VANTIRO_BIN). Pass --transcriber URL to measure a transcriber too.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${VANTIRO_BIN:-$root/build/bin}
[[ -x "$bin/vantiro-bench-speech" ]] || { echo "bench/content: $bin/vantiro-bench-speech is not built" >&2; exit 1; }

if [[ -n "${VANTIRO_CONTENT_WORK:-}" ]]; then
  content=$VANTIRO_CONTENT_WORK
  : >"$content/speech-totals.tsv"
  while IFS=$'\t' read -r name half; do
    "$bin/vantiro-bench-speech" --meeting "$content/$name" "$@" >"$content/$name/speech.txt"
    grep '^totals' "$content/$name/speech.txt" | sed "s/^totals/$half/" >>"$content/speech-totals.tsv"
  done <"$content/halves.tsv"
  # Sums per half, then the rates (score_items in speech_bench.cpp says how each counts).
  awk -F'\t' '
    { h = $1; halves[h] = 1; for (i = 2; i <= NF; i++) sum[h, i] += $i }
    function rate(h, a, b) { return sum[h, b] > 0 ? sprintf("%.2f", sum[h, a] / sum[h, b]) : "-" }
    function row(label, tuning, held, peer) { printf "%-46s %12s %12s   %s\n", label, tuning, held, peer }
    END {
      row("speech: recorded minutes", sprintf("%.2f", sum["tuning", 2]), sprintf("%.2f", sum["held-out", 2]), "")
      row("WER you (microphone)", rate("tuning", 4, 3), rate("held-out", 4, 3), "")
      row("WER others (system sound)", rate("tuning", 6, 5), rate("held-out", 6, 5), "")
      row("action items recall", rate("tuning", 8, 7), rate("held-out", 8, 7),
          "(rules on the true text: " rate("tuning", 16, 7) " / " rate("held-out", 16, 7) ")")
      row("action items precision", rate("tuning", 10, 9), rate("held-out", 10, 9),
          "(rules on the true text: " rate("tuning", 18, 17) " / " rate("held-out", 18, 17) ")")
      row("action items owner right (of items hit)", rate("tuning", 12, 11), rate("held-out", 12, 11), "")
      row("  (items expected / hit / found)", sum["tuning", 7] "/" sum["tuning", 8] "/" sum["tuning", 9],
          sum["held-out", 7] "/" sum["held-out", 8] "/" sum["held-out", 9], "")
      row("recognition CPU s per minute", rate("tuning", 19, 2), rate("held-out", 19, 2),
          "(stock model: " rate("tuning", 20, 2) " / " rate("held-out", 20, 2) ")")
    }' "$content/speech-totals.tsv"
  exit 0
fi
work=$(mktemp -d /tmp/vantiro-bench-speech.XXXXXX)
trap '[[ -n "${KEEP:-}" ]] || rm -rf "$work"' EXIT

rate=22050  # espeak-ng's own rate; every piece of a track shares it
silence() {  # seconds, output file
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "anullsrc=r=$rate:cl=mono" -t "$1" -c:a pcm_s16le "$2"
}
duration() { ffprobe </dev/null -loglevel error -show_entries format=duration -of csv=p=0 "$1"; }

# Each sentence in turn, with a pause after it; the other track is silent meanwhile.
: >"$work/you.list"
: >"$work/others.list"
: >"$work/timeline.tsv"
now=1.0
silence 1.0 "$work/lead.wav"
echo "file '$work/lead.wav'" >>"$work/you.list"
echo "file '$work/lead.wav'" >>"$work/others.list"
n=0
while IFS='|' read -r side voice kind text; do
  [[ "$side" == you || "$side" == others ]] || continue
  [[ -n "${kind:-}" ]] || continue
  n=$((n + 1))
  espeak-ng -v "$voice" -s 155 -w "$work/s$n.wav" "$text" </dev/null
  len=$(duration "$work/s$n.wav")
  # Pauses between turns vary as in talk: 0.8 to 2.0 s.
  pause=$(printf "%.2f" "$(echo "0.8 + ($n % 5) * 0.3" | bc -l)")
  silence "$len" "$work/q$n.wav"
  silence "$pause" "$work/p$n.wav"
  other=$([[ "$side" == you ]] && echo others || echo you)
  echo "file '$work/s$n.wav'" >>"$work/$side.list"
  echo "file '$work/q$n.wav'" >>"$work/$other.list"
  echo "file '$work/p$n.wav'" >>"$work/you.list"
  echo "file '$work/p$n.wav'" >>"$work/others.list"
  printf '%.2f\t%.2f\n' "$now" "$(echo "$now + $len" | bc -l)" >>"$work/timeline.tsv"
  now=$(echo "$now + $len + $pause" | bc -l)
done <"$here/meeting.txt"

for side in you others; do
  ffmpeg -loglevel error -y -f concat -safe 0 -i "$work/$side.list" -c copy "$work/$side.wav"
done
# Still slides as the video; the audio tracks in the recorder's order.
ffmpeg -loglevel error -y -f lavfi -i "color=c=white:s=1280x720:r=15" -i "$work/others.wav" \
  -i "$work/you.wav" -map 0:v -map 1:a -map 2:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -c:a aac -b:a 96k -ar 48000 -ac 2 -shortest "$work/meeting.mp4"
minutes=$(echo "$(duration "$work/meeting.mp4") / 60" | bc -l)
"$bin/vantiro-bench-speech" "$work/meeting.mp4" "$here/meeting.txt" "$work/timeline.tsv" \
  "$minutes" "$@"
