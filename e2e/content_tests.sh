# A deck with real content in the real app (sourced by content.sh, after road_tests.sh for
# its page helpers).

CONTENT_EMAIL=carla.content@example.com
CONTENT_PASSWORD=screens-and-speech-offline
FIRST_TITLE='Finance team meeting'
NEXT_TITLE='Budget check-in'
PARTICIPANTS='Maria Lopez, David Chen'

# require WHAT ACTUAL EXPECTED — a check the rest of the road stands on: fails the run
# there when it does not hold.
require() {
  check "$@"
  [[ "$2" == "$3" ]]
}

# The viewer's slide list, one JSON array of the titles.
slide_titles() { js "done([...document.querySelectorAll('.slide-row-title')].map(e => e.textContent));"; }

# open_slide TITLE — shows the slide of that title in the viewer; prints true when found.
open_slide() {
  js "const t = $(jq -n --arg t "$1" '$t');
      const row = [...document.querySelectorAll('.slide-row')].find(r => r.querySelector('.slide-row-title').textContent === t);
      if (row) row.click();
      done(!!row);" >/dev/null
  wait_for "(document.querySelector('.slide-card .slide-title') || {}).textContent === $(jq -n --arg t "$1" '$t')" 5
}

# The shown slide's lines (JSON array) and its speaker notes (text).
slide_lines() { js "done([...document.querySelectorAll('.slide-card .slide-texts li')].map(e => e.textContent));"; }
slide_notes() { js "done((document.querySelector('.slide-card .slide-notes p') || {}).textContent || '');" | jq -r .; }

# copied_text — presses the shown slide's "Copy text" and prints what the clipboard then
# holds. A marker that answers once takes the clipboard first, so that an earlier copy
# cannot pass for this one.
copied_text() {
  printf 'nothing copied' | xclip -selection clipboard -loops 1 2>/dev/null &
  local marker=$!
  for _ in $(seq 20); do [[ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" == 'nothing copied' ]] && break; sleep 0.1; done
  # That read was the marker's one answer: it has ended (or never got to answer).
  kill "$marker" 2>/dev/null
  wait "$marker" 2>/dev/null
  js "const b = [...document.querySelectorAll('.slide-card .slide-actions button')].find(b => b.textContent === 'Copy text');
      b && b.click(); done(!!b);" >/dev/null
  local text=
  for _ in $(seq 50); do
    text=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
    [[ -n "$text" ]] && break
    sleep 0.1
  done
  printf '%s' "$text"
}

# The fields of every deck request the page sends (for the file, its name), recorded in
# window.__forms, so that the test reads the hints as they left the page: a recording on
# disk is handed to the desktop's upload route (its fields in order), a file held by the
# page goes out as a FormData through XMLHttpRequest.
record_forms() {
  js "window.__forms = [];
      const fetchFirst = window.fetch;
      window.fetch = function (url, init, ...rest) {
        if (String(url).endsWith('/service/upload') && init && typeof init.body === 'string') {
          const sent = JSON.parse(init.body);
          if (String(sent.url).endsWith('/ai/video-to-pptx')) {
            const fields = { file: sent.file_name };
            for (const [k, v] of sent.fields) fields[k] = v;
            window.__forms.push(fields);
          }
        }
        return fetchFirst.call(this, url, init, ...rest);
      };
      const open = XMLHttpRequest.prototype.open, send = XMLHttpRequest.prototype.send;
      XMLHttpRequest.prototype.open = function (method, url, ...rest) {
        this.__url = String(url);
        return open.call(this, method, url, ...rest);
      };
      XMLHttpRequest.prototype.send = function (body) {
        if (body instanceof FormData && this.__url.endsWith('/ai/video-to-pptx')) {
          const fields = {};
          for (const [k, v] of body.entries()) fields[k] = typeof v === 'string' ? v : v.name;
          window.__forms.push(fields);
        }
        return send.call(this, body);
      };
      done(true);" >/dev/null
}

# make_slides_from_listed — "Make slides" on the newest recording listed, then "Generate
# slides"; true once the results view shows.
make_slides_from_listed() {
  js "const b = document.querySelector('.library-recording .library-recording-make'); b && b.click(); done(!!b);" >/dev/null
  page_has 'Configure your deck' 20 >/dev/null || { echo false; return 1; }
  press 'Generate slides' >/dev/null
  page_has 'Your slides are ready' 300
}

test_content() {
  # The two meetings, made from their descriptions: recorder-format MP4s named as the
  # recorder names them (the first newer), waiting under "Recordings".
  local first=$WORK/first next=$WORK/next recordings="$HOME/Vantiro/recordings" now
  bash "$root/bench/content/make-meeting.sh" "$here/content/first-meeting.txt" "$first" >/dev/null &&
    bash "$root/bench/content/make-meeting.sh" "$here/content/next-meeting.txt" "$next" >/dev/null
  check "meetings made" "$([[ -f "$first/meeting.mp4" && -f "$next/meeting.mp4" ]] && echo yes)" "yes"
  [[ -f "$first/meeting.mp4" && -f "$next/meeting.mp4" ]] || return 1
  # Only these two may be listed: earlier tests' recordings wait aside until the end.
  mkdir -p "$recordings"
  set_recordings_aside "$WORK/earlier-recordings"
  now=$(date +%s%3N)
  cp "$next/meeting.mp4" "$recordings/vantiro_rec_$((now - 120000)).mp4"
  cp "$first/meeting.mp4" "$recordings/vantiro_rec_$((now - 60000)).mp4"

  local key
  key=$(service_account "$CONTENT_EMAIL" "$CONTENT_PASSWORD")
  check "account made on the service" "$([[ -n "$key" ]] && echo yes)" "yes"
  [[ -n "$key" ]] || return 1
  session_start || return
  check "key stored" "$(invoke save_api_key "$(jq -n --arg k "$key" '{apiKey: $k}')")" '{"ok":null}'
  session_end
  session_start || return
  require "signed in" "$(page_has 'Record meeting' 30)" "true" || return 1
  require "both meetings listed under Recordings" "$(wait_for "document.querySelectorAll('.library-recording').length" 30)" "2" || return 1
  record_forms

  # The first meeting, with its title and participants as the user types them.
  fill 'input[placeholder="e.g. Q2 Revenue Review"]' "$FIRST_TITLE"
  fill 'input[placeholder="Sarah (Sales), Mike (Engineering), Lisa (Marketing)"]' "$PARTICIPANTS"
  shot first-listed
  require "first deck made" "$(make_slides_from_listed)" "true" || return 1
  wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 120 >/dev/null
  shot first-deck
  check "hints sent with the first meeting" "$(js 'done(window.__forms.map(f => f.slide_hints))' | jq -c .)" \
    "$(jq -nc --arg t "Meeting title: $FIRST_TITLE" '[$t]')"

  # The slide list: the cover, each screen under the title it showed (exactly, in the
  # order shown), the key points and the action items.
  local expected_titles
  expected_titles=$(cut -f4 "$first/slides.tsv" | jq -R . | jq -sc --arg cover "$FIRST_TITLE" '[$cover] + . + ["Key points", "Action Items"]')
  check "slide list: cover, screen titles, summary, action items" "$(slide_titles)" "$expected_titles"

  # Notes: what was said while each screen was shown, by side. Words the recogniser
  # hears on every run of this fixture; the rest of a sentence may come out garbled.
  local title notes
  title=$(sed -n 2p "$first/slides.tsv" | cut -f4)
  check "open \"$title\"" "$(open_slide "$title")" "true"
  notes=$(slide_notes)
  echo "        notes: $notes"
  check "notes hold what Others said there" "$(grep -qE 'Others: [^.]*closed three large deals' <<<"$notes" && echo yes)" "yes"
  check "notes hold what You said there" "$(grep -qE 'You: We talked about' <<<"$notes" && echo yes)" "yes"
  check "notes tell who talked how long" "$(grep -qE 'Talk time: You [0-9]+:[0-9]{2}, Others [0-9]+:[0-9]{2}\.' <<<"$notes" && echo yes)" "yes"
  shot screen-notes
  # "Copy text" on a screen slide: its title and the bullets read from the screen.
  local bullets expected
  bullets=$(sed -n 2p "$first/slides.tsv" | cut -f5)
  expected=$(printf '%s\n' "$title"; sed 's/ | /\n/g' <<<"$bullets" | sed 's/^/  • /')
  check "Copy text of a screen slide" "$(copied_text)" "$expected"
  title=$(sed -n 3p "$first/slides.tsv" | cut -f4)
  open_slide "$title" >/dev/null
  notes=$(slide_notes)
  echo "        notes: $notes"
  check "notes of a screen only You talked over" "$(grep -qE '^On screen 0:[0-9]{2}–0:[0-9]{2}\. You: Two engineers [a-z]+ next month\.' <<<"$notes" &&
    ! grep -q 'Others:' <<<"$notes" && echo yes)" "yes"

  # The action items: Maria's (named, with its due time) and the microphone's own (owner
  # "You"); not the decoy, not the plan with a time nobody took on.
  require "open \"Action Items\"" "$(open_slide 'Action Items')" "true" || return 1
  local items
  items=$(slide_lines)
  echo "        items: $items"
  check "Maria's item, with owner and due time" \
    "$(jq -r '.[0]' <<<"$items" | grep -qE '^Send the budget [a-z]+ finance — Maria Lopez, tomorrow$' && echo yes)" "yes"
  check "the microphone side's item, owner You" "$(jq -r '.[1]' <<<"$items" | grep -qE '^Update the road ?map .*— You$' && echo yes)" "yes"
  require "only the two items" "$(jq length <<<"$items")" "2" || return 1
  shot action-items
  expected=$(printf 'Action Items\n'; jq -r '.[] | "  • " + .' <<<"$items")
  check "Copy text of the action items" "$(copied_text)" "$expected"

  # The next meeting: its previous items are the first deck's action items, exactly, as
  # shown in the form, as sent to the service and as its update slide lists them.
  press 'New deck' >/dev/null
  require "home view" "$(page_has 'Add context for better slides')" "true" || return 1
  check "first recording left the list" "$(wait_for "document.querySelectorAll('.library-recording').length === 1" 20)" "true"
  fill 'input[placeholder="e.g. Q2 Revenue Review"]' "$NEXT_TITLE"
  press 'Include progress on previous action items' >/dev/null
  js "const b = [...document.querySelectorAll('.previous-item')].find(b =>
        b.querySelector('.previous-title').textContent === $(jq -n --arg t "$FIRST_TITLE" '$t'));
      b && b.click(); done(!!b);" >/dev/null
  local lines
  lines=$(jq -r '.[]' <<<"$items")
  check "previous items shown in the form" \
    "$(wait_for "(document.querySelector('.previous-found-text') || {}).textContent" 10 | jq -r .)" "$lines"
  js "document.querySelector('.previous-found').scrollIntoView(); done(true);" >/dev/null
  shot previous-items
  require "next deck made" "$(make_slides_from_listed)" "true" || return 1
  wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 120 >/dev/null
  local hints
  hints=$(js 'done(window.__forms.length === 2 ? window.__forms[1].slide_hints : null)' | jq -r .)
  # Each item on a line of its own, indented so that no item can start a hint line.
  check "previous items sent to the service" \
    "$(awk '/^PREVIOUS MEETING ACTION ITEMS/ { on = 1; next } /^Include a / { on = 0 } on' <<<"$hints")" \
    "$(sed 's/^/  /' <<<"$lines")"
  require "open \"Previous Action Items Update\"" "$(open_slide 'Previous Action Items Update')" "true" || return 1
  check "update slide lists exactly the previous items" "$(slide_lines)" "$(jq -c . <<<"$items")"
  notes=$(slide_notes)
  echo "        notes: $notes"
  local item status judged=0
  while IFS= read -r item; do
    for status in completed 'in progress' 'not started'; do
      grep -qF "$item: $status." <<<"$notes" && judged=$((judged + 1))
    done
  done < <(jq -r '.[]' <<<"$items")
  check "one status for each item in the notes" "$judged" "$(jq length <<<"$items")"
  # "The roadmap update is still in progress", heard well enough on every run measured.
  check "the roadmap item is in progress" \
    "$(grep -qE 'Update the road ?map [^:]*— You: in progress\.' <<<"$notes" && echo yes)" "yes"
  shot previous-update
  session_end
}
