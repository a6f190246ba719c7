#!/usr/bin/env bash
# Decks with content, measured on synthetic meetings the project makes itself
# (make-meeting.sh: slides drawn with known titles and bullets, full screen or inside a
# meeting app's window, speech by espeak-ng and flite, in the recorder's format). The
# meetings are split once into meetings/tuning/ (tune on these) and meetings/held-out/
# (only ever measured); every figure is printed for both halves. For each meeting the
# whole generation runs through a real vantiro-service; the deck's slides are read back
# as the interface reads them (the runs of each slide, the first one its title). Prints
# (score-slides.awk says how each is counted):
#   - title exact-match rate: truth titles found as a slide title (goal >= 0.97);
#   - bullet word recall: truth bullet words found on that slide (goal >= 0.98);
#   - chrome lines: lines of screen slides that are the window around the slide (window
#     title, banner, names, toolbar, clock, footer, page number; goal: none);
#   - misheard lines: lines of screen slides that are mostly words never shown nor said;
#   - seconds of processing per recorded minute (goal <= 6 s), against FFmpeg decoding
#     the same file in the same run as the peer.
# Then bench/content/speech.sh, when present, adds the rows about what was said (word
# error rate per track, action items: recall, precision, owner right), per half; the
# work folder holds one folder per meeting (meeting.mp4 or .m4a, the truth files of
# make-meeting.sh, deck.pptx, slides.txt with the deck's runs) and halves.tsv (meeting,
# half), and is passed as VANTIRO_CONTENT_WORK.
# Uses the service from build/bin (or $VANTIRO_BIN). On demand only: `make bench`.
# VANTIRO_BENCH_WORK keeps the work folder (and the meetings made in it) for a next run;
# VANTIRO_BENCH_ONLY=REGEX measures only the meetings whose names match.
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

# The meetings (made once per work folder), with the half each belongs to.
meetings=()
declare -A half_of
: >"$work/halves.tsv"
for half in tuning held-out; do
  for description in "$here/meetings/$half"/*.txt; do
    name=$(basename "$description" .txt)
    [[ -z "${VANTIRO_BENCH_ONLY:-}" || $name =~ $VANTIRO_BENCH_ONLY ]] || continue
    meetings+=("$name")
    half_of[$name]=$half
    printf '%s\t%s\n' "$name" "$half" >>"$work/halves.tsv"
    [[ -f "$work/$name/meeting.tsv" ]] || bash "$here/make-meeting.sh" "$description" "$work/$name" >/dev/null
  done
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

# Sums per half, by name: half:measure.
declare -A sum
add() { sum[$1:$2]=$(echo "${sum[$1:$2]:-0} + $3" | bc -l); }
for name in "${meetings[@]}"; do
  dir=$work/$name
  half=${half_of[$name]}
  file=$dir/meeting.mp4
  [[ -f "$file" ]] || file=$dir/meeting.m4a
  people=$(awk -F'\t' '$1 == "people" { print $2 }' "$dir/meeting.tsv")
  length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  t0=$(now)
  ffmpeg -v error -threads 2 -i "$file" -f null - 2>/dev/null
  t1=$(now)
  status=$(curl -s -o "$dir/deck.pptx" -w '%{http_code}' -H "X-API-Key: $key" \
    -F "file=@$file" -F style=professional -F theme=blue -F max_slides=20 \
    -F speaker_notes=true -F "participants=$people" "http://127.0.0.1:$port/ai/video-to-pptx")
  t2=$(now)
  [[ $status == 200 ]] || { echo "bench/content: $name: HTTP $status" >&2; cat "$dir/deck.pptx" >&2; exit 1; }
  deck_runs "$dir/deck.pptx" >"$dir/slides.txt"
  add "$half" meetings 1
  add "$half" decode_s "$(elapsed "$t0" "$t1")"
  add "$half" total_s "$(elapsed "$t1" "$t2")"
  add "$half" recorded_s "$length"
  [[ $file == *.m4a ]] && continue  # no screens to read
  echo "$name ($half):" >&2
  read -r t tf w wf lines chrome misheard < <(LC_ALL=C awk -f "$here/score-slides.awk" \
    "$dir/slides.txt" "$dir/slides.tsv" "$dir/chrome.txt" "$dir/speech.tsv")
  add "$half" titles "$t"; add "$half" titles_found "$tf"
  add "$half" words "$w"; add "$half" words_found "$wf"
  add "$half" lines "$lines"; add "$half" chrome "$chrome"; add "$half" misheard "$misheard"
done

get() { echo "${sum[$1:$2]:-0}"; }
ratio() {  # half numerator denominator -> numerator / denominator, or "-" when nothing
  local d
  d=$(get "$1" "$3")
  [[ $(echo "$d > 0" | bc -l) == 1 ]] || { echo "-"; return; }
  printf '%.3f' "$(echo "$(get "$1" "$2") / $d" | bc -l)"
}
per_minute() {  # half seconds -> per recorded minute
  local r
  r=$(get "$1" recorded_s)
  [[ $(echo "$r > 0" | bc -l) == 1 ]] || { echo "-"; return; }
  printf '%.2f' "$(echo "$(get "$1" "$2") * 60 / $r" | bc -l)"
}
row() { printf '%-46s %12s %12s %10s\n' "$@"; }
row "measure" "tuning" "held-out" "goal"
row "meetings / recorded minutes" \
  "$(get tuning meetings) / $(printf '%.2f' "$(echo "$(get tuning recorded_s) / 60" | bc -l)")" \
  "$(get held-out meetings) / $(printf '%.2f' "$(echo "$(get held-out recorded_s) / 60" | bc -l)")" ""
row "title exact-match rate" "$(ratio tuning titles_found titles)" "$(ratio held-out titles_found titles)" ">= 0.97"
row "  (titles found / titles)" "$(get tuning titles_found)/$(get tuning titles)" \
  "$(get held-out titles_found)/$(get held-out titles)" ""
row "bullet word recall" "$(ratio tuning words_found words)" "$(ratio held-out words_found words)" ">= 0.98"
row "  (words found / words)" "$(get tuning words_found)/$(get tuning words)" \
  "$(get held-out words_found)/$(get held-out words)" ""
row "window or chrome lines on slides (of lines)" "$(get tuning chrome)/$(get tuning lines)" \
  "$(get held-out chrome)/$(get held-out lines)" "0"
row "misheard lines on slides (of lines)" "$(get tuning misheard)/$(get tuning lines)" \
  "$(get held-out misheard)/$(get held-out lines)" "0"
row "generation s per recorded minute" "$(per_minute tuning total_s)" "$(per_minute held-out total_s)" "<= 6"
row "peer: FFmpeg decode s per recorded minute" "$(per_minute tuning decode_s)" "$(per_minute held-out decode_s)" ""

# What the decks took from what was said (word error, talk lines, action items).
[[ -x "$bin/vantiro-bench-talk" ]] && "$bin/vantiro-bench-talk" "$work"

if [[ -f "$here/speech.sh" ]]; then
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  VANTIRO_CONTENT_WORK=$work bash "$here/speech.sh"
fi
