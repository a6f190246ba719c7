#!/usr/bin/env bash
# Decks with content, measured on synthetic meetings the project makes itself
# (make-meeting.sh: slides drawn with known titles and bullets, speech by espeak-ng, in
# the recorder's format). For each meeting the whole generation runs through a real
# vantiro-service; the deck's slides are read back as the interface reads them (the
# runs of each slide, the first one its title). Prints:
#   - title exact-match rate: truth titles found as a slide title (goal >= 0.95);
#   - bullet word recall: truth bullet words found on that slide (goal >= 0.98);
#   - seconds of processing per recorded minute (goal <= 6 s), against FFmpeg decoding
#     the same file in the same run as the peer.
# Then bench/content/speech.sh, when present, adds the rows about what was said (word
# error rate per track, action items); the work folder it may reuse holds one folder per
# meeting (meeting.mp4 or .m4a, slides.tsv, speech.tsv, deck.pptx, slides.txt with the
# deck's runs) and is passed as VANTIRO_CONTENT_WORK.
# Uses the service from build/bin (or $VANTIRO_BIN). On demand only: `make bench`.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=${VANTIRO_BIN:-$root/build/bin}
[[ -x "$bin/vantiro-service" ]] || { echo "bench/content: $bin/vantiro-service is not built" >&2; exit 1; }
work=${VANTIRO_BENCH_WORK:-$(mktemp -d /tmp/vantiro-bench-content.XXXXXX)}
mkdir -p "$work"
pid=""
cleanup() {
  [[ -n "$pid" ]] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [[ -n "${VANTIRO_BENCH_WORK:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home && mkdir -p "$HOME"

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc -l; }

# The meetings (made once per work folder).
meetings=()
for description in "$here"/meetings/*.txt; do
  name=$(basename "$description" .txt)
  meetings+=("$name")
  [[ -f "$work/$name/slides.tsv" ]] || bash "$here/make-meeting.sh" "$description" "$work/$name" >/dev/null
done

data=$work/data
rm -rf "$data"
port=$(( 20000 + RANDOM % 20000 ))
"$bin/vantiro-service" --port "$port" --data "$data" >"$work/service.log" 2>&1 &
pid=$!
for _ in $(seq 200); do grep -q "listening on" "$work/service.log" && break; sleep 0.05; done
grep -q "listening on" "$work/service.log" || { cat "$work/service.log" >&2; exit 1; }
curl -sf -o /dev/null -X POST "http://127.0.0.1:$port/register" -H 'Content-Type: application/json' \
  -d '{"email":"bench@example.com","password":"bench password","client":"vantiro"}'
token=$(grep -ho 'token=[A-Za-z0-9_-]*' "$data"/outbox/*.eml | head -1 | cut -d= -f2)
key=$(curl -sf "http://127.0.0.1:$port/verify?token=$token" | sed 's/.*"api_key":"\([^"]*\)".*/\1/')
export VANTIRO_BENCH_PORT=$port VANTIRO_BENCH_KEY=$key

# The runs of every slide, one slide a line: "n<TAB>has picture<TAB>run<TAB>run...".
deck_runs() {
  local deck=$1 n count
  count=$(unzip -Z1 "$deck" | grep -c '^ppt/slides/slide[0-9]*\.xml$')
  for ((n = 1; n <= count; n++)); do
    local xml
    xml=$(unzip -p "$deck" "ppt/slides/slide$n.xml")
    printf '%d\t%d' "$n" "$(grep -c '<p:pic>' <<<"$xml" || true)"
    grep -o '<a:t>[^<]*</a:t>' <<<"$xml" | sed 's/<a:t>\(.*\)<\/a:t>/\1/; s/^ *//; s/ *$//' |
      grep -v '^$' | while IFS= read -r run; do printf '\t%s' "$run"; done
    printf '\n'
  done
}

total_s=0
recorded_s=0
decode_s=0
titles=0
titles_found=0
words=0
words_found=0
for name in "${meetings[@]}"; do
  dir=$work/$name
  file=$dir/meeting.mp4
  [[ -f "$file" ]] || file=$dir/meeting.m4a
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  t0=$(now)
  ffmpeg -v error -threads 2 -i "$file" -f null - 2>/dev/null
  t1=$(now)
  status=$(curl -s -o "$dir/deck.pptx" -w '%{http_code}' -H "X-API-Key: $key" \
    -F "file=@$file" -F style=professional -F theme=blue -F max_slides=20 \
    -F speaker_notes=true "http://127.0.0.1:$port/ai/video-to-pptx")
  t2=$(now)
  [[ $status == 200 ]] || { echo "bench/content: $name: HTTP $status" >&2; cat "$dir/deck.pptx" >&2; exit 1; }
  deck_runs "$dir/deck.pptx" >"$dir/slides.txt"
  decode_s=$(echo "$decode_s + $(elapsed "$t0" "$t1")" | bc -l)
  total_s=$(echo "$total_s + $(elapsed "$t1" "$t2")" | bc -l)
  recorded_s=$(echo "$recorded_s + $length" | bc -l)
  [[ $file == *.m4a ]] && continue  # no screens to read
  # Titles and bullet words against the truth.
  read -r t tf w wf < <(awk -F'\t' '
    function norm(s) { s = tolower(s); gsub(/[^a-z0-9 ]/, " ", s); gsub(/ +/, " ", s); return s }
    FNR == NR { has[$1] = $2; title[$1] = $3; body[$1] = ""; for (i = 4; i <= NF; i++) body[$1] = body[$1] " " $i
                if ($2 > 0) pictures[++npic] = $1; next }
    { truth_title = $4; truth_body = $5; gsub(/ \| /, " ", truth_body); ++t
      match_slide = ""
      for (s in title) if (title[s] == truth_title) match_slide = s
      if (match_slide != "") ++tf; else { match_slide = pictures[FNR]; print "  title missed: \"" truth_title "\" read \"" title[match_slide] "\"" > "/dev/stderr" }
      delete seen; n = split(norm(body[match_slide]), got, " "); for (i = 1; i <= n; i++) seen[got[i]]++
      n = split(norm(truth_body), want, " ")
      for (i = 1; i <= n; i++) { ++w; if (seen[want[i]] > 0) { ++wf; seen[want[i]]-- } else missed = missed " " want[i] }
    }
    END { if (missed != "") print "  bullet words missed:" missed > "/dev/stderr"; print t + 0, tf + 0, w + 0, wf + 0 }
  ' "$dir/slides.txt" "$dir/slides.tsv")
  titles=$((titles + t)); titles_found=$((titles_found + tf))
  words=$((words + w)); words_found=$((words_found + wf))
done

per_minute=$(echo "scale=2; $total_s * 60 / $recorded_s" | bc -l)
peer_minute=$(echo "scale=3; $decode_s * 60 / $recorded_s" | bc -l)
printf '%-44s %10s %10s\n' "measure" "value" "goal"
printf '%-44s %10s %10s\n' "meetings / recorded minutes" "${#meetings[@]}" "$(echo "scale=2; $recorded_s / 60" | bc -l)"
printf '%-44s %10.3f %10s\n' "title exact-match rate ($titles_found/$titles)" "$(echo "$titles_found / $titles" | bc -l)" ">= 0.95"
printf '%-44s %10.3f %10s\n' "bullet word recall ($words_found/$words)" "$(echo "$words_found / $words" | bc -l)" ">= 0.98"
printf '%-44s %10.2f %10s\n' "generation s per recorded minute" "$per_minute" "<= 6"
printf '%-44s %10.3f %10s\n' "peer: FFmpeg decode s per recorded minute" "$peer_minute" ""
printf '%-44s %10.1f %10s\n' "ratio generation / decode" "$(echo "$per_minute / $peer_minute" | bc -l)" ""

# What the decks took from what was said (word error, talk lines, action items).
if [[ -x "$bin/vantiro-bench-talk" ]]; then
  folders=()
  for name in "${meetings[@]}"; do folders+=("$work/$name"); done
  "$bin/vantiro-bench-talk" "${folders[@]}"
fi

if [[ -f "$here/speech.sh" ]]; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  VANTIRO_CONTENT_WORK=$work bash "$here/speech.sh"
fi
