# Live levels, the silent-microphone warning and a killed recording made into slides, in
# the real app (sourced by recordings.sh, after road_tests.sh for its page helpers).

RECORDINGS_EMAIL=rita.recordings@example.com
RECORDINGS_PASSWORD=steady-tone-at-minus-15

# meter LABEL — the aria-valuetext of the record panel's meter labelled LABEL.
meter() {
  js "const m = [...document.querySelectorAll('[role=meter]')].find(e =>
        (document.getElementById(e.getAttribute('aria-labelledby')) || {}).textContent === $(jq -n --arg l "$1" '$l'));
      done(m ? m.getAttribute('aria-valuetext') : null);" | jq -r .
}

# The entries of the sidebar's "Recordings" list, one JSON array of their texts.
recordings_listed() {
  js "done([...document.querySelectorAll('.library-recording')].map(e => e.innerText.replace(/\\s+/g, ' ').trim()));"
}

app_pid() { pgrep -n -f "^$VANTIRO_DESKTOP_BIN --automation"; }

test_recordings() {
  local key
  key=$(service_account "$RECORDINGS_EMAIL" "$RECORDINGS_PASSWORD")
  check "account made on the service" "$([[ -n "$key" ]] && echo yes)" "yes"
  [[ -n "$key" ]] || return 1
  # Earlier tests in this environment (the road) leave recordings made under other
  # accounts, which this account's list rightly shows: they wait aside until the end.
  set_recordings_aside "$WORK/earlier-recordings"
  session_start || return
  check "key stored" "$(invoke save_api_key "$(jq -n --arg k "$key" '{apiKey: $k}')")" '{"ok":null}'
  session_end
  session_start || return
  check "signed in" "$(page_has 'Record meeting' 30)" "true"
  check "no recordings listed yet" "$(recordings_listed)" "[]"

  # A 440 Hz sine at a quarter of full scale (peak -12 dBFS, RMS about -15 dBFS) on the
  # system sound, long enough for the whole recording; nothing feeds the microphone.
  sox -n -r 48000 -c 2 "$WORK/tone.wav" synth 90 sine 440 vol 0.25 2>/dev/null
  paplay -d "${VANTIRO_TEST_SPEAKER_SINK:-vantiro_speaker}" "$WORK/tone.wav" >/dev/null 2>&1 &
  TONE_PID=$!
  fill 'input[placeholder="e.g. Q2 Revenue Review"]' "Levels review"
  press 'Record meeting' >/dev/null
  check "recording runs" "$(page_has 'Stop (' 20)" "true"
  check "two meters shown" "$(wait_for "document.querySelectorAll('[role=meter]').length" 10)" "2"

  # The system meter follows the tone: polled four times a second, it reads near the
  # tone's level well within a few seconds.
  local system= level=
  for _ in $(seq 50); do
    system=$(meter 'System sound')
    level=${system% dBFS}
    [[ "$system" == *dBFS ]] && awk -v l="$level" 'BEGIN { exit !(l > -24 && l < -6) }' && break
    sleep 0.2
  done
  echo "        system meter: $system"
  check "system meter near the tone's level (-24 … -6 dBFS)" \
    "$([[ "$system" == *dBFS ]] && awk -v l="$level" 'BEGIN { exit !(l > -24 && l < -6) }' && echo yes)" "yes"
  local microphone
  microphone=$(meter 'Microphone')
  echo "        microphone meter: $microphone"
  check "microphone meter at the floor or without data" \
    "$([[ "$microphone" == "no sound data" ]] || awk -v l="${microphone% dBFS}" 'BEGIN { exit !(l <= -60) }' && echo yes)" "yes"
  check "no warning before 20 s of silence" "$(js "done(document.body.innerText.includes('The microphone is silent.'))")" "false"

  # After 20 s of silence the microphone warning appears; the system sound has none.
  local warning='The microphone is silent. Check that the right microphone is selected and not muted.'
  check "microphone warning after 20 s" "$(wait_for "[...document.querySelectorAll('.level-warning')].some(e => e.textContent === $(jq -n --arg t "$warning" '$t'))" 40)" "true"
  check "no system sound warning" "$(js "done(document.body.innerText.includes('No system sound is being recorded.'))")" "false"
  check "still recording" "$(js "done(document.body.innerText.includes('Stop ('))")" "true"
  echo "        system meter: $(meter 'System sound'), microphone meter: $(meter 'Microphone')"
  shot levels-and-warning

  # Killed during the recording: the recorder ends with its parent and its file stays.
  local pid recorder
  pid=$(app_pid)
  recorder=$(pgrep -P "$pid" -f vantiro-recorder | head -1)
  check "app and recorder running" "$([[ -n "$pid" && -n "$recorder" ]] && echo yes)" "yes"
  kill -KILL "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  # The driver holds the dead program's session until it is ended.
  session_end
  kill "$TONE_PID" 2>/dev/null
  wait "$TONE_PID" 2>/dev/null
  TONE_PID=
  if [[ -n "$recorder" ]]; then
    for _ in $(seq 150); do kill -0 "$recorder" 2>/dev/null || break; sleep 0.1; done
    check "recorder ended after the app was killed" "$(kill -0 "$recorder" 2>/dev/null && echo running || echo ended)" "ended"
  fi

  # Started again: the cut-off recording is listed with its date, length and size.
  local tries=0
  until session_start 2>"$WORK/session.err"; do
    tries=$((tries + 1))
    ((tries < 20)) || { cat "$WORK/session.err" >&2; return 1; }
    session_end
    sleep 0.5
  done
  check "listed under Recordings" "$(wait_for "document.querySelectorAll('.library-recording').length" 30)" "1"
  check "section titled Recordings" "$(js "done((document.querySelector('.library-label--recordings') || {}).textContent)")" '"Recordings"'
  local entry
  entry=$(recordings_listed | jq -r '.[0] // empty')
  echo "        listed: $entry"
  check "entry with date, length and size" \
    "$(grep -qE '[0-9]+:[0-9]{2} · [0-9]+(\.[0-9]+)? MB' <<<"$entry" && echo yes)" "yes"
  check "length close to the time recorded" \
    "$(js "done((document.querySelector('.library-recording-length') || {}).textContent)" | jq -r . |
      awk -F: '{ s = $1 * 60 + $2; exit !(s >= 20 && s <= 120) }' && echo yes)" "yes"
  shot recording-listed

  # Make slides: the configure view opens with the recording; the deck comes back.
  js "const b = document.querySelector('.library-recording-make'); b && b.click(); done(!!b);" >/dev/null
  check "configure view" "$(page_has 'Configure your deck' 20)" "true"
  press 'Generate slides' >/dev/null
  check "deck made from the killed recording" "$(page_has 'Your slides are ready' 240)" "true"
  check "recording left the list once its deck was saved" \
    "$(wait_for "document.querySelectorAll('.library-recording').length === 0" 20)" "true"
  shot deck-saved-list-empty
  session_end
  bring_recordings_back "$WORK/earlier-recordings"
}
